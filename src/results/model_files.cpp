#include "results/model_files.h"

#include "input/comma_field.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

ModelPaths ModelPaths::FromInputPath(const std::string& inputPath)
{
    ModelPaths p;
    p.inputPath = inputPath;
    const auto slash = inputPath.find_last_of('/');
    p.folder = (slash == std::string::npos) ? std::string("./") : inputPath.substr(0, slash + 1);
    const std::string name = (slash == std::string::npos) ? inputPath : inputPath.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    p.fileTitle = (dot == std::string::npos) ? name : name.substr(0, dot);
    return p;
}

std::string ModelPaths::ResultFile(int seam) const { return folder + fileTitle + ".f" + std::to_string(seam); }

std::string ModelPaths::StepCodeFile(int step) const
{
    return folder + fileTitle + "_Step" + std::to_string(step) + ".chr";
}

// ---- Text helpers -------------------------------------------------------------

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

} // namespace

std::string_view TrimView(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string ToLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string ColumnSlug(std::string_view name)
{
    std::string out;
    bool pendingDash = false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 128) {
            if (pendingDash && !out.empty()) out += '-';
            pendingDash = false;
            out += static_cast<char>(std::tolower(u));
        } else {
            pendingDash = true;
        }
    }
    return out.empty() ? std::string("column") : out;
}

std::string XmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string ShortestText(double value)
{
    if (std::isnan(value)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// ---- Input file head ------------------------------------------------------------

namespace {

// Values of the input file are read as the input reader reads them.
int IntValue(const std::string& line, int n) { return FieldInt(line, n); }
double RealValue(const std::string& line, int n) { return FieldReal(line, n); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

Expected<ModelInfo> ReadModelInfo(const std::string& inputPath)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(inputPath.c_str(), "r"));
    if (!file) return Fail("cannot open the input file " + inputPath);

    char title[101];
    char buf[256];
    int lineNo = 0;
    auto next = [&](const char* what) -> Expected<std::string> {
        ++lineNo;
        if (!std::fgets(buf, sizeof buf, file.get()))
            return Fail("the input file " + inputPath + " ends before its " + what + " line (line " +
                        std::to_string(lineNo) + ")");
        return std::string(buf);
    };

    ModelInfo info;
    ++lineNo;
    if (!std::fgets(title, sizeof title, file.get())) return Fail("the input file " + inputPath + " is empty");
    info.title = Trim(title);

    auto host = next("host properties");
    if (!host) return host.TakeFailure();
    info.numSeams = IntValue(*host, 3);
    info.unitSystem = IntValue(*host, 4);
    const int hasCoalSetLines = IntValue(*host, 5);
    if (info.numSeams < 1 || info.numSeams > 10)
        return Fail("the input file " + inputPath + " gives " + std::to_string(info.numSeams) +
                    " seams (1 to 10 are possible)");
    if (info.unitSystem < 0 || info.unitSystem > 3)
        return Fail("the input file " + inputPath + " gives the unit system " + std::to_string(info.unitSystem) +
                    " (0 to 3 are possible)");
    if (hasCoalSetLines == 1) {
        if (auto skip = next("coal set"); !skip) return skip.TakeFailure();
    }

    auto materials = next("materials");
    if (!materials) return materials.TakeFailure();
    const int numMaterials = IntValue(*materials, 0);
    const int numCoalSets = IntValue(*materials, 1);
    if (numMaterials < 1 || numMaterials > 52)
        return Fail("the input file " + inputPath + " gives " + std::to_string(numMaterials) +
                    " materials (1 to 52 are possible)");
    for (int k = 0; k < numMaterials; ++k) {
        if (auto skip = next("material"); !skip) return skip.TakeFailure();
    }
    if (hasCoalSetLines == 1 && numCoalSets > 0) {
        for (int k = 0; k < numCoalSets; ++k) {
            if (auto skip = next("coal set"); !skip) return skip.TakeFailure();
        }
    }

    auto grid = next("grid");
    if (!grid) return grid.TakeFailure();
    info.elementWidth = RealValue(*grid, 0);
    info.numX = IntValue(*grid, 1);
    info.numY = IntValue(*grid, 2);
    if (info.numX < 1 || info.numY < 1 || info.elementWidth == 0)
        return Fail("the input file " + inputPath + " gives an empty element grid");

    info.seamX.assign(static_cast<std::size_t>(info.numSeams) + 1, 0.0);
    info.seamY = info.seamX;
    info.seamZ = info.seamX;
    for (int s = 1; s <= info.numSeams; ++s) {
        auto seam = next("seam");
        if (!seam) return seam.TakeFailure();
        info.seamX[static_cast<std::size_t>(s)] = RealValue(*seam, 0);
        info.seamY[static_cast<std::size_t>(s)] = RealValue(*seam, 1);
        info.seamZ[static_cast<std::size_t>(s)] = RealValue(*seam, 2);
    }

    auto control = next("control");
    if (!control) return control.TakeFailure();
    info.numSteps = IntValue(*control, 4);
    return info;
}
