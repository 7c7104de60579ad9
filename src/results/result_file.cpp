#include "results/result_file.h"

#include "input/comma_field.h"
#include "results/model_files.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A whole field as a number: blanks around it are allowed, nothing else.
bool ParseReal(std::string_view field, double& value)
{
    std::string_view t = TrimView(field);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool ParseInt(std::string_view field, int& value)
{
    std::string_view t = TrimView(field);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Letters and digits only, lower case: "Pillar Stress SF", "pillar-stress-sf"
// and "PILLAR_STRESS_SF" are the same column.
std::string ColumnKey(std::string_view name)
{
    std::string key;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) key += static_cast<char>(std::tolower(u));
    }
    return key;
}

std::string ErrnoText() { return std::strerror(errno); }

constexpr std::size_t kMaxHeaderLine = 4096;

// Reads one header line (up to and without its line end, at most
// kMaxHeaderLine characters); false at the end of the file before any character.
bool ReadHeaderLine(std::FILE* f, std::string& line, std::int64_t& offset)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        ++offset;
        if (c == '\n') break;
        // A header line holds at most 22 columns of 25 characters: anything
        // far longer (an endless file) is cut here and refused by the parser.
        if (line.size() >= kMaxHeaderLine) break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

} // namespace

// ---- ResultStep ------------------------------------------------------------------

std::vector<double> ResultStep::ColumnGrid(int column) const
{
    std::vector<double> grid(static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny));
    for (int x = 1; x <= m_nx; ++x)
        for (int y = 1; y <= m_ny; ++y)
            grid[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(m_nx) + static_cast<std::size_t>(x - 1)] =
                Value(column, x, y);
    return grid;
}

// ---- ResultFile: header and block index ---------------------------------------------

Expected<ResultFile> ResultFile::Open(const std::string& path)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return Fail("cannot open the result file " + path + " (" + ErrnoText() +
                    "); has the model been run to the end?");

    ResultFile rf;
    rf.m_path = path;
    std::int64_t offset = 0;
    std::string line;

    // Line 1: steps, elements, width, NX, NY, seam X, seam Y.
    if (!ReadHeaderLine(file.get(), line, offset)) return Fail("the result file " + path + " is empty");
    {
        const auto f = CommaFields(line);
        int elements = 0;
        if (f.size() != 7 || !ParseInt(f[0], rf.m_steps) || !ParseInt(f[1], elements) ||
            !ParseReal(f[2], rf.m_width) || !ParseInt(f[3], rf.m_nx) || !ParseInt(f[4], rf.m_ny) ||
            !ParseReal(f[5], rf.m_originX) || !ParseReal(f[6], rf.m_originY)) {
            return Fail("the result file " + path +
                        " does not start with a result header: line 1 must hold the number of steps, the number "
                        "of elements, the element width, NX, NY and the seam's X and Y, separated by commas");
        }
        if (rf.m_nx < 1 || rf.m_ny < 1 || !(rf.m_width > 0))
            return Fail("the result file " + path + " gives an empty element grid in line 1 (NX = " +
                        std::to_string(rf.m_nx) + ", NY = " + std::to_string(rf.m_ny) +
                        ", element width = " + ShortestText(rf.m_width) + ")");
        if (static_cast<long long>(rf.m_nx) * rf.m_ny != elements)
            return Fail("the result file " + path + " is inconsistent: line 1 gives " + std::to_string(elements) +
                        " elements but NX x NY = " + std::to_string(rf.m_nx) + " x " + std::to_string(rf.m_ny));
        if (rf.m_steps < 1) return Fail("the result file " + path + " holds no steps (line 1 gives 0)");
    }

    // Lines 2 and 3: the count, then the column names and their units.
    for (int which = 0; which < 2; ++which) {
        const char* what = which == 0 ? "column names" : "units";
        if (!ReadHeaderLine(file.get(), line, offset))
            return Fail("the result file " + path + " ends before its line of " + what + " (line " +
                        std::to_string(which + 2) + ")");
        const auto f = CommaFields(line);
        int count = 0;
        if (!ParseInt(f[0], count) || count < 1 || static_cast<std::size_t>(count) != f.size() - 1)
            return Fail("the result file " + path + ": line " + std::to_string(which + 2) +
                        " is not a line of " + what + " (a count followed by that many comma-separated texts)");
        auto& out = which == 0 ? rf.m_columnNames : rf.m_units;
        for (std::size_t i = 1; i < f.size(); ++i) out.push_back(Trim(f[i]));
    }
    if (rf.m_columnNames.size() != rf.m_units.size())
        return Fail("the result file " + path + " names " + std::to_string(rf.m_columnNames.size()) +
                    " columns but gives " + std::to_string(rf.m_units.size()) + " units");

    // Scan the element lines: where every block starts, and whether the file
    // holds all of them.
    const std::int64_t perStep = rf.Elements();
    const std::int64_t promised = perStep * rf.m_steps;
    rf.m_blockStart.push_back(offset);
    std::int64_t complete = 0;        // element lines with their line end
    bool partial = false;             // characters after the last line end
    bool extra = false;               // text after the last promised line
    std::vector<char> buf(1 << 20);
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), file.get())) > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (complete >= promised) {
                if (!IsSpace(c)) extra = true;
                continue;
            }
            if (c == '\n') {
                ++complete;
                partial = false;
                if (complete % perStep == 0) rf.m_blockStart.push_back(offset + static_cast<std::int64_t>(i) + 1);
            } else if (!IsSpace(c)) {
                partial = true;
            }
        }
        offset += static_cast<std::int64_t>(n);
        if (extra) break;
    }
    if (std::ferror(file.get())) return Fail("cannot read the result file " + path + " (" + ErrnoText() + ")");

    if (complete < promised) {
        const std::int64_t step = complete / perStep + 1;
        const std::int64_t have = complete % perStep;
        std::string msg = "the result file " + path + " is truncated: line 1 promises " +
                          std::to_string(rf.m_steps) + " steps of " + std::to_string(perStep) +
                          " element lines, but ";
        if (have == 0 && !partial) {
            msg += "step " + std::to_string(step) + " is missing (the file ends after " +
                   (step == 1 ? std::string("its header") : "step " + std::to_string(step - 1)) + ")";
        } else {
            msg += "step " + std::to_string(step) + " is incomplete: it has " + std::to_string(have) + " of " +
                   std::to_string(perStep) + " element lines" + (partial ? " and a line cut short" : "");
        }
        return Fail(msg + "; was the run stopped early?");
    }
    if (extra)
        return Fail("the result file " + path + " holds more lines than the " + std::to_string(rf.m_steps) +
                    " steps of " + std::to_string(perStep) + " element lines that line 1 promises");
    return rf;
}

Expected<void> ResultFile::CheckStep(int step) const
{
    if (step >= 1 && step <= m_steps) return {};
    return Fail("step " + std::to_string(step) + " does not exist: the result file " + m_path + " holds " +
                (m_steps == 1 ? std::string("only step 1") : "steps 1 to " + std::to_string(m_steps)));
}

const std::vector<std::pair<std::string, std::string>>& ResultFile::ColumnAliases()
{
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"convergence", "Seam Convergence"},
        {"closure", "Seam Convergence"},
        {"stress", "Total Vertical Stress"},
        {"vertical stress", "Total Vertical Stress"},
        {"overburden", "Overburden Stress"},
        {"surface", "Surface Effect Stress"},
        {"interseam", "Multiple Seam Stress"},
        {"element sf", "Element Strain SF"},
        {"remote", "Remote Displacement"},
    };
    return aliases;
}

Expected<int> ResultFile::FindColumn(std::string_view name) const
{
    const std::string_view t = TrimView(name);
    const std::string key = ColumnKey(t);

    // Its number, 1..C.
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos) {
        int number = 0;
        if (ParseInt(t, number) && number >= 1 && number <= Columns()) return number - 1;
    }
    if (!key.empty()) {
        for (int c = 0; c < Columns(); ++c)
            if (ColumnKey(m_columnNames[static_cast<std::size_t>(c)]) == key) return c;
        for (const auto& [alias, column] : ColumnAliases()) {
            if (ColumnKey(alias) != key) continue;
            for (int c = 0; c < Columns(); ++c)
                if (m_columnNames[static_cast<std::size_t>(c)] == column) return c;
        }
    }

    std::string msg = "unknown column '" + std::string(t) + "'; the result file " + m_path + " has the columns ";
    for (int c = 0; c < Columns(); ++c) {
        if (c > 0) msg += ", ";
        msg += "'" + m_columnNames[static_cast<std::size_t>(c)] + "'";
    }
    std::string shortNames;
    for (const auto& [alias, column] : ColumnAliases()) {
        for (const auto& have : m_columnNames) {
            if (have != column) continue;
            if (!shortNames.empty()) shortNames += ", ";
            shortNames += "'" + alias + "'";
        }
    }
    msg += " (or their numbers 1 to " + std::to_string(Columns());
    if (!shortNames.empty()) msg += ", or the short names " + shortNames;
    return Fail(msg + ")");
}

bool ResultFile::IsSafetyFactorColumn(int column) const
{
    if (column < 0 || column >= Columns()) return false;
    const std::string& name = m_columnNames[static_cast<std::size_t>(column)];
    const std::string unit = ToLower(m_units[static_cast<std::size_t>(column)]);
    const bool nameSays = name.size() >= 2 && name.compare(name.size() - 2, 2, "SF") == 0 &&
                          (name.size() == 2 || name[name.size() - 3] == ' ');
    return nameSays || unit.find("safety factor") != std::string::npos;
}

// ---- ResultFile: one step's block ----------------------------------------------------

Expected<ResultStep> ResultFile::ReadStep(int step) const
{
    if (auto ok = CheckStep(step); !ok) return ok.TakeFailure();
    FilePtr file(std::fopen(m_path.c_str(), "rb"));
    if (!file) return Fail("cannot open the result file " + m_path + " (" + ErrnoText() + ")");

    const std::int64_t begin = m_blockStart[static_cast<std::size_t>(step - 1)];
    const std::int64_t end = m_blockStart[static_cast<std::size_t>(step)];
    std::string block(static_cast<std::size_t>(end - begin), '\0');
    if (fseeko(file.get(), static_cast<off_t>(begin), SEEK_SET) != 0 ||
        std::fread(block.data(), 1, block.size(), file.get()) != block.size())
        return Fail("cannot read step " + std::to_string(step) + " of the result file " + m_path +
                    ": has it changed since it was opened?");

    ResultStep rs;
    rs.m_step = step;
    rs.m_nx = m_nx;
    rs.m_ny = m_ny;
    rs.m_columns = Columns();
    const std::size_t C = static_cast<std::size_t>(rs.m_columns);
    rs.m_values.resize(static_cast<std::size_t>(Elements()) * C);

    std::size_t pos = 0;
    const std::int64_t firstLine = 4 + static_cast<std::int64_t>(step - 1) * Elements();
    for (int e = 0; e < Elements(); ++e) {
        const auto nl = block.find('\n', pos);
        std::string_view line(block.data() + pos, (nl == std::string::npos ? block.size() : nl) - pos);
        pos = nl == std::string::npos ? block.size() : nl + 1;

        const int x = e / m_ny + 1, y = e % m_ny + 1;
        auto where = [&] {
            return "the result file " + m_path + ", line " + std::to_string(firstLine + e) + " (step " +
                   std::to_string(step) + ", element x = " + std::to_string(x) + ", y = " + std::to_string(y) + ")";
        };
        const auto fields = CommaFields(line);
        if (fields.size() != C)
            return Fail(where() + " holds " + std::to_string(fields.size()) + " values, not the " +
                        std::to_string(C) + " of the header");
        for (std::size_t c = 0; c < C; ++c) {
            double v = 0;
            if (!ParseReal(fields[c], v))
                return Fail(where() + ": value " + std::to_string(c + 1) + " '" + Trim(fields[c]) +
                            "' is not a number");
            rs.m_values[static_cast<std::size_t>(e) * C + c] = v;
        }
    }
    return rs;
}

Expected<double> ResultFile::Value(int step, int column, int x, int y) const
{
    if (column < 0 || column >= Columns())
        return Fail("column " + std::to_string(column) + " does not exist: the result file " + m_path + " has " +
                    std::to_string(Columns()) + " columns");
    if (x < 1 || x > m_nx || y < 1 || y > m_ny)
        return Fail("element (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                    std::to_string(m_nx) + " x " + std::to_string(m_ny) + " grid of " + m_path);
    if (!m_cachedStep || m_cachedStep->Step() != step) {
        auto rs = ReadStep(step);
        if (!rs) return rs.TakeFailure();
        m_cachedStep = std::make_shared<const ResultStep>(std::move(rs).Value());
    }
    return m_cachedStep->Value(column, x, y);
}

// ---- Step code files ------------------------------------------------------------------

std::vector<unsigned char> StepCodes::MinedGrid(int seam) const
{
    std::vector<unsigned char> grid(static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny));
    for (int x = 1; x <= m_nx; ++x)
        for (int y = 1; y <= m_ny; ++y)
            grid[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(m_nx) + static_cast<std::size_t>(x - 1)] =
                Mined(seam, x, y) ? 1 : 0;
    return grid;
}

Expected<StepCodes> ReadStepCodes(const std::string& path, int step, int nx, int ny, int numSeams)
{
    if (nx < 1 || ny < 1) return Fail("cannot read the step code file " + path + " for an empty grid");
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return Fail("cannot open the step code file " + path + " (" + ErrnoText() + ")");

    std::vector<char> stream;
    const std::size_t perSeam = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    const std::size_t wanted = numSeams > 0 ? perSeam * static_cast<std::size_t>(numSeams) : 0;
    // Without a seam count, never more codes than the most seams hold (an
    // endless file must not exhaust the memory).
    const std::size_t most = perSeam * 10;
    int c;
    while ((c = std::fgetc(file.get())) != EOF) {
        if (IsSpace(static_cast<char>(c))) continue;
        stream.push_back(static_cast<char>(c));
        if ((wanted > 0 && stream.size() == wanted) || stream.size() > most) break;
    }
    if (std::ferror(file.get())) return Fail("cannot read the step code file " + path + " (" + ErrnoText() + ")");

    int seams = numSeams;
    if (numSeams > 0) {
        if (stream.size() < wanted) {
            // Name the first code that is missing, in the order of the file.
            const std::size_t k = stream.size();
            const int s = static_cast<int>(k / perSeam) + 1;
            const std::size_t inSeam = k % perSeam;
            const int y = ny - static_cast<int>(inSeam / static_cast<std::size_t>(nx));
            const int x = static_cast<int>(inSeam % static_cast<std::size_t>(nx)) + 1;
            return Fail("the step code file " + path + " is truncated: it holds " + std::to_string(k) + " of the " +
                        std::to_string(wanted) + " codes of " + std::to_string(numSeams) + " seams of " +
                        std::to_string(nx) + " x " + std::to_string(ny) + " elements (the first missing code is " +
                        "seam " + std::to_string(s) + ", x = " + std::to_string(x) + ", y = " + std::to_string(y) +
                        ")");
        }
    } else {
        if (stream.empty() || stream.size() % perSeam != 0)
            return Fail("the step code file " + path + " holds " + std::to_string(stream.size()) +
                        " codes, not a whole number of seams of " + std::to_string(nx) + " x " +
                        std::to_string(ny) + " elements");
        seams = static_cast<int>(stream.size() / perSeam);
    }

    StepCodes codes;
    codes.m_step = step;
    codes.m_seams = seams;
    codes.m_nx = nx;
    codes.m_ny = ny;
    codes.m_codes.resize(perSeam * static_cast<std::size_t>(seams));
    std::size_t k = 0;
    for (int s = 1; s <= seams; ++s)
        for (int y = ny; y >= 1; --y)
            for (int x = 1; x <= nx; ++x)
                codes.m_codes[(static_cast<std::size_t>(s - 1) * static_cast<std::size_t>(nx) +
                               static_cast<std::size_t>(x - 1)) *
                                  static_cast<std::size_t>(ny) +
                              static_cast<std::size_t>(y - 1)] = stream[k++];
    return codes;
}
