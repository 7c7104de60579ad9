#include "results/result_file.h"

#include "core/memory_budget.h"
#include "core/threads.h"
#include "input/comma_field.h"
#include "results/model_files.h"
#include "results/read_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr double kLargestResult = 1e100;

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

ResultFile ResultFile::Open(const std::string& path, int completeSteps, std::size_t chunkText)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw ResultError("cannot open the result file " + path + " (" + ErrnoText() +
                          "); has the model been run to the end?");
    ResultFile rf;
    rf.m_path = path;
    if (chunkText > 0) rf.m_chunkText = chunkText;
    std::int64_t offset = 0;
    rf.ReadGridLine(file.get(), offset);
    rf.ReadColumnLines(file.get(), offset);
    rf.CheckStepFitsInMemory();
    rf.IndexBlocks(file.get(), offset, completeSteps);
    return rf;
}

// Line 1: steps, elements, width, NX, NY, seam X, seam Y.
void ResultFile::ReadGridLine(std::FILE* file, std::int64_t& offset)
{
    const std::string& path = m_path;
    std::string line;
    if (!ReadHeaderLine(file, line, offset)) throw ResultError("the result file " + path + " is empty");
    const auto f = CommaFields(line);
    int elements = 0;
    if (f.size() != 7 || !ParseInt(f[0], m_steps) || !ParseInt(f[1], elements) || !ParseReal(f[2], m_width) ||
        !ParseInt(f[3], m_nx) || !ParseInt(f[4], m_ny) || !ParseReal(f[5], m_originX) ||
        !ParseReal(f[6], m_originY)) {
        throw ResultError("the result file " + path +
                          " does not start with a result header: line 1 must hold the number of steps, the number "
                          "of elements, the element width, NX, NY and the seam's X and Y, separated by commas");
    }
    if (m_nx < 1 || m_ny < 1 || !(m_width > 0))
        throw ResultError("the result file " + path + " gives an empty element grid in line 1 (NX = " +
                          std::to_string(m_nx) + ", NY = " + std::to_string(m_ny) +
                          ", element width = " + ShortestText(m_width) + ")");
    if (static_cast<long long>(m_nx) * m_ny != elements)
        throw ResultError("the result file " + path + " is inconsistent: line 1 gives " + std::to_string(elements) +
                          " elements but NX x NY = " + std::to_string(m_nx) + " x " + std::to_string(m_ny));
    if (m_steps < 1) throw ResultError("the result file " + path + " holds no steps (line 1 gives 0)");
}

// Lines 2 and 3: the count, then the column names and their units.
void ResultFile::ReadColumnLines(std::FILE* file, std::int64_t& offset)
{
    std::string line;
    for (int which = 0; which < 2; ++which) {
        const char* what = which == 0 ? "column names" : "units";
        if (!ReadHeaderLine(file, line, offset))
            throw ResultError("the result file " + m_path + " ends before its line of " + what + " (line " +
                              std::to_string(which + 2) + ")");
        const auto f = CommaFields(line);
        int count = 0;
        if (!ParseInt(f[0], count) || count < 1 || static_cast<std::size_t>(count) != f.size() - 1)
            throw ResultError("the result file " + m_path + ": line " + std::to_string(which + 2) +
                              " is not a line of " + what +
                              " (a count followed by that many comma-separated texts)");
        auto& out = which == 0 ? m_columnNames : m_units;
        for (std::size_t i = 1; i < f.size(); ++i) out.push_back(Trim(f[i]));
    }
    if (m_columnNames.size() != m_units.size())
        throw ResultError("the result file " + m_path + " names " + std::to_string(m_columnNames.size()) +
                          " columns but gives " + std::to_string(m_units.size()) + " units");
}

// A step is read whole (every column of every element) and a map takes one
// column more: a header that claims more than this computer can hold is
// refused before anything is allocated for it.
void ResultFile::CheckStepFitsInMemory() const
{
    const auto elements = static_cast<std::uint64_t>(m_nx) * static_cast<std::uint64_t>(m_ny);
    const std::uint64_t bytes =
        tavisk::SaturatingProduct({elements, static_cast<std::uint64_t>(Columns()) + 1, sizeof(double)});
    const std::string shortfall = tavisk::MemoryShortfall(
        "the result file " + m_path + " claims " + std::to_string(m_nx) + " x " + std::to_string(m_ny) +
            " elements of " + std::to_string(Columns()) + " columns: the values of one step",
        bytes);
    if (!shortfall.empty()) throw ResultError(shortfall + "; is it a result file of this program?");
}

namespace {

// The text for a file that ends inside its element lines: which step is
// missing or incomplete.
std::string TruncationText(const std::string& path, int steps, std::int64_t perStep, std::int64_t complete,
                           bool partial)
{
    const std::int64_t step = complete / perStep + 1;
    const std::int64_t have = complete % perStep;
    std::string msg = "the result file " + path + " is truncated: line 1 promises " + std::to_string(steps) +
                      " steps of " + std::to_string(perStep) + " element lines, but ";
    if (have == 0 && !partial) {
        msg += "step " + std::to_string(step) + " is missing (the file ends after " +
               (step == 1 ? std::string("its header") : "step " + std::to_string(step - 1)) + ")";
    } else {
        msg += "step " + std::to_string(step) + " is incomplete: it has " + std::to_string(have) + " of " +
               std::to_string(perStep) + " element lines" + (partial ? " and a line cut short" : "");
    }
    return msg + "; was the run stopped early?";
}

} // namespace

// Scans the element lines: where every block starts, and whether the file
// holds all of them and nothing more (or, limited to the complete steps of a
// run that did not end, those blocks, and then whatever the run left).
void ResultFile::IndexBlocks(std::FILE* file, std::int64_t offset, int completeSteps)
{
    m_available = completeSteps > 0 && completeSteps < m_steps ? completeSteps : m_steps;
    const std::int64_t perStep = Elements();
    const std::int64_t promised = perStep * m_available;
    const bool limited = m_available < m_steps;
    m_blockStart.push_back(offset);
    // Marks many times per chunk, so that even on many threads every part
    // gets nearly the same text and every chunk is nearly full.
    const auto spacing = static_cast<std::int64_t>(std::max<std::size_t>(1, m_chunkText / 16));
    m_marks.push_back({offset, 0});
    std::int64_t complete = 0; // element lines with their line end
    bool partial = false;      // characters after the last line end
    bool extra = false;        // text after the last promised line
    std::vector<char> buf(1 << 20);
    std::size_t n;
    auto anyText = [](const char* from, const char* to) { return std::find_if_not(from, to, IsSpace) != to; };
    while ((n = std::fread(buf.data(), 1, buf.size(), file)) > 0) {
        const char* const first = buf.data();
        const char* const last = first + n;
        const char* p = first;
        // Line ends by memchr; only the text after the last one can make a
        // line cut short, so only that is looked at.
        while (p != last && complete < promised) {
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
            if (nl == nullptr) {
                partial = partial || anyText(p, last);
                p = last;
                break;
            }
            ++complete;
            partial = false;
            const std::int64_t next = offset + (nl - first) + 1; // where the next line starts
            if (complete % perStep == 0) {
                m_blockStart.push_back(next);
                if (complete < promised) m_marks.push_back({next, 0});
            } else if (next - m_marks.back().offset >= spacing) {
                m_marks.push_back({next, static_cast<int>(complete % perStep)});
            }
            p = nl + 1;
        }
        if (complete >= promised && !limited && anyText(p, last)) extra = true;
        offset += static_cast<std::int64_t>(n);
        if (extra || (limited && complete >= promised)) break;
    }
    if (std::ferror(file)) throw ResultError("cannot read the result file " + m_path + " (" + ErrnoText() + ")");
    if (complete < promised) throw ResultError(TruncationText(m_path, m_steps, perStep, complete, partial));
    if (extra)
        throw ResultError("the result file " + m_path + " holds more lines than the " + std::to_string(m_steps) +
                          " steps of " + std::to_string(perStep) + " element lines that line 1 promises");
}

void ResultFile::CheckStep(int step) const
{
    if (step >= 1 && step <= m_available) return;
    if (step >= 1 && step <= m_steps)
        throw ResultError("step " + std::to_string(step) + " was not completed by the run that wrote the result file " +
                          m_path + " (steps 1 to " + std::to_string(m_available) + " are)");
    throw ResultError("step " + std::to_string(step) + " does not exist: the result file " + m_path + " holds " +
                      (m_steps == 1 ? std::string("only step 1") : "steps 1 to " + std::to_string(m_steps)));
}

const ResultColumn* ResultFile::TableColumn(int column) const
{
    if (column < 0 || column >= Columns()) return nullptr;
    return FindResultColumn(m_columnNames[static_cast<std::size_t>(column)]);
}

int ResultFile::ColumnIndex(std::string_view name) const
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
        for (int c = 0; c < Columns(); ++c) {
            const ResultColumn* entry = TableColumn(c);
            if (entry == nullptr) continue;
            if (ColumnKey(entry->shortName) == key || (entry->alias != nullptr && ColumnKey(entry->alias) == key))
                return c;
        }
    }
    return -1;
}

int ResultFile::FindColumn(std::string_view name) const
{
    if (const int c = ColumnIndex(name); c >= 0) return c;
    const std::string_view t = TrimView(name);
    std::string msg = "unknown column '" + std::string(t) + "'; the result file " + m_path + " has the columns ";
    std::string shortNames;
    for (int c = 0; c < Columns(); ++c) {
        if (c > 0) msg += ", ";
        msg += "'" + m_columnNames[static_cast<std::size_t>(c)] + "'";
        if (const ResultColumn* entry = TableColumn(c)) {
            if (!shortNames.empty()) shortNames += ", ";
            shortNames += "'" + std::string(entry->shortName) + "'";
        }
    }
    msg += " (or their numbers 1 to " + std::to_string(Columns());
    if (!shortNames.empty()) msg += ", or the short names " + shortNames;
    throw ResultError(msg + ")");
}

bool ResultFile::IsSafetyFactorColumn(int column) const
{
    const ResultColumn* entry = TableColumn(column);
    return entry != nullptr && entry->unit == UnitKind::SafetyFactor;
}

// ---- ResultFile: one step's block ----------------------------------------------------

namespace {

// Fewer element lines than this per part are parsed on the calling thread
// alone: handing parts to the team costs more than it saves (the threshold's
// measurements are in docs/performance-log.md).
constexpr double kMinLinesPerPart = 4000;

// Reads bytes [begin, begin + size) of the file at `out`; false when the file
// is shorter or cannot be read.
bool ReadRange(int fd, std::int64_t begin, std::size_t size, char* out)
{
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, static_cast<off_t>(begin));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
        begin += n;
    }
    return true;
}

} // namespace

ResultStep ResultFile::ReadStep(int step, int threads) const
{
    CheckStep(step);
    FilePtr file(std::fopen(m_path.c_str(), "rb"));
    if (!file) throw ResultError("cannot open the result file " + m_path + " (" + ErrnoText() + ")");
    const int fd = fileno(file.get());
    const std::int64_t begin = m_blockStart[static_cast<std::size_t>(step - 1)];
    const std::int64_t end = m_blockStart[static_cast<std::size_t>(step)];
    const auto changed = [&] {
        return ResultError("cannot read step " + std::to_string(step) + " of the result file " + m_path +
                           ": has it changed since it was opened?");
    };
    // A file cut short since it was opened is named as such before any of
    // its lines is parsed.
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < end) throw changed();

    ResultStep rs;
    rs.m_step = step;
    rs.m_nx = m_nx;
    rs.m_ny = m_ny;
    rs.m_columns = Columns();
    rs.m_values.resize(static_cast<std::size_t>(Elements()) * static_cast<std::size_t>(rs.m_columns));

    // The step's marks cut its text into pieces of whole lines; each part
    // takes a run of consecutive pieces and reads and parses them a chunk
    // (whole pieces, at most m_chunkText bytes unless one piece is longer)
    // at a time, so the text held at once is a chunk per thread, never the
    // step's.  Neither the chunks nor the values are cleared first: each
    // part's pages are first touched by the thread that fills them.
    const auto byOffset = [](const Mark& m, std::int64_t offset) { return m.offset < offset; };
    const auto first = std::lower_bound(m_marks.begin(), m_marks.end(), begin, byOffset);
    const std::span<const Mark> marks(first, std::lower_bound(first, m_marks.end(), end, byOffset));
    const auto offsetOf = [&](std::size_t j) { return j < marks.size() ? marks[j].offset : end; };
    const auto lineOf = [&](std::size_t j) { return j < marks.size() ? marks[j].line : Elements(); };
    const auto chunkMax = static_cast<std::int64_t>(m_chunkText);
    const int parts = tavisk::threads::PartsFor(threads, Elements(), Elements(), kMinLinesPerPart);

    // Every line is parsed by itself, so the parts give the values of one
    // pass.  A part stops at its first faulty line and the team rethrows the
    // error of the lowest part: the message names the first faulty line of
    // the file, as one pass would.  A chunk whose lines are not those the
    // file had when it was opened means the file has changed.
    tavisk::threads::SharedTeam().Run(parts, [&](int k) {
        const std::size_t j0 = marks.size() * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts);
        const std::size_t j1 = marks.size() * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(parts);
        std::vector<char, UnsetAllocator<char>> chunk;
        for (std::size_t j = j0, next; j < j1; j = next) {
            next = j + 1; // whole pieces up to a chunk, at least one
            while (next < j1 && offsetOf(next + 1) - offsetOf(j) <= chunkMax) ++next;
            chunk.resize(static_cast<std::size_t>(offsetOf(next) - offsetOf(j)));
            const std::string_view text(chunk.data(), chunk.size());
            if (!ReadRange(fd, offsetOf(j), chunk.size(), chunk.data()) ||
                !ParseLines(text, lineOf(j), lineOf(next), rs))
                throw changed();
        }
    });
    return rs;
}

// Element lines e0 .. e1 - 1 (from 0) of rs's step, which `text` holds with
// their line ends; false when it does not (a line without its end, or text
// after the last): the file is not what it was when it was indexed.
bool ResultFile::ParseLines(std::string_view text, int e0, int e1, ResultStep& rs) const
{
    const std::size_t C = static_cast<std::size_t>(rs.m_columns);
    const std::int64_t firstLine = 4 + static_cast<std::int64_t>(rs.m_step - 1) * Elements();
    std::size_t pos = 0;
    std::vector<std::string_view> fields;
    for (int e = e0; e < e1; ++e) {
        const auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return false;
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;

        const int x = e / m_ny + 1, y = e % m_ny + 1;
        auto where = [&] {
            return "the result file " + m_path + ", line " + std::to_string(firstLine + e) + " (step " +
                   std::to_string(rs.m_step) + ", element x = " + std::to_string(x) + ", y = " + std::to_string(y) +
                   ")";
        };
        CommaFields(line, fields);
        if (fields.size() != C)
            throw ResultError(where() + " holds " + std::to_string(fields.size()) + " values, not the " +
                              std::to_string(C) + " of the header");
        for (std::size_t c = 0; c < C; ++c) {
            double v = 0;
            if (!ParseReal(fields[c], v))
                throw ResultError(where() + ": value " + std::to_string(c + 1) + " '" + Trim(fields[c]) +
                                  "' is not a number");
            // A run writes "inf" (the strain factor of an element without
            // strain) but never "nan" or a finite value near 1e308: those
            // come only from an edited or damaged file.
            if (std::isnan(v) || (std::isfinite(v) && std::fabs(v) > kLargestResult))
                throw ResultError(where() + ": value " + std::to_string(c + 1) + " '" + Trim(fields[c]) +
                                  "' is not a result a run writes (not a number, or beyond 1e100)");
            rs.m_values[static_cast<std::size_t>(e) * C + c] = v;
        }
    }
    return pos == text.size();
}

double ResultFile::Value(int step, int column, int x, int y) const
{
    if (column < 0 || column >= Columns())
        throw ResultError("column " + std::to_string(column) + " does not exist: the result file " + m_path + " has " +
                          std::to_string(Columns()) + " columns");
    if (x < 1 || x > m_nx || y < 1 || y > m_ny)
        throw ResultError("element (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                          std::to_string(m_nx) + " x " + std::to_string(m_ny) + " grid of " + m_path);
    if (!m_cachedStep || m_cachedStep->Step() != step) {
        m_cachedStep = std::make_shared<const ResultStep>(ReadStep(step));
    }
    return m_cachedStep->Value(column, x, y);
}

// ---- Step code files ------------------------------------------------------------------

std::vector<unsigned char> StepCodeMap::MinedGrid(int seam) const
{
    std::vector<unsigned char> grid(static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny));
    for (int x = 1; x <= m_nx; ++x)
        for (int y = 1; y <= m_ny; ++y)
            grid[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(m_nx) + static_cast<std::size_t>(x - 1)] =
                Mined(seam, x, y) ? 1 : 0;
    return grid;
}

StepCodeMap ReadStepCodeMap(const std::string& path, int step, int nx, int ny, int numSeams)
{
    if (nx < 1 || ny < 1) throw ResultError("cannot read the step code file " + path + " for an empty grid");
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ResultError("cannot open the step code file " + path + " (" + ErrnoText() + ")");

    std::vector<char> stream;
    const std::size_t perSeam = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    const std::size_t wanted = numSeams > 0 ? perSeam * static_cast<std::size_t>(numSeams) : 0;
    // Without a seam count, never more codes than the most seams hold (an
    // endless file must not exhaust the memory).
    const std::size_t most = perSeam * 10;
    // Read in blocks: a character at a time through the stream's lock was
    // most of the time of reading a large grid's codes.
    std::vector<char> block(64 * 1024);
    for (bool full = false; !full;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        if (got == 0) break;
        for (std::size_t i = 0; i < got && !full; ++i) {
            if (IsSpace(block[i])) continue;
            stream.push_back(block[i]);
            full = (wanted > 0 && stream.size() == wanted) || stream.size() > most;
        }
    }
    if (std::ferror(file.get())) throw ResultError("cannot read the step code file " + path + " (" + ErrnoText() + ")");

    int seams = numSeams;
    if (numSeams > 0) {
        if (stream.size() < wanted) {
            // Name the first code that is missing, in the order of the file.
            const std::size_t k = stream.size();
            const int s = static_cast<int>(k / perSeam) + 1;
            const std::size_t inSeam = k % perSeam;
            const int y = ny - static_cast<int>(inSeam / static_cast<std::size_t>(nx));
            const int x = static_cast<int>(inSeam % static_cast<std::size_t>(nx)) + 1;
            throw ResultError("the step code file " + path + " is truncated: it holds " + std::to_string(k) +
                              " of the " + std::to_string(wanted) + " codes of " + std::to_string(numSeams) +
                              " seams of " + std::to_string(nx) + " x " + std::to_string(ny) +
                              " elements (the first missing code is seam " + std::to_string(s) + ", x = " +
                              std::to_string(x) + ", y = " + std::to_string(y) + ")");
        }
    } else {
        if (stream.empty() || stream.size() % perSeam != 0)
            throw ResultError("the step code file " + path + " holds " + std::to_string(stream.size()) +
                              " codes, not a whole number of seams of " + std::to_string(nx) + " x " +
                              std::to_string(ny) + " elements");
        seams = static_cast<int>(stream.size() / perSeam);
    }

    StepCodeMap codes;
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
