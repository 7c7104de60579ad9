#include "results/model_files.h"

#include "input/comma_field.h"
#include "results/read_error.h"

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

std::string ModelPaths::OffSeamFile(int plane) const { return folder + fileTitle + ".of" + std::to_string(plane); }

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

ModelInfo ReadModelInfo(const std::string& inputPath)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(inputPath.c_str(), "r"));
    if (!file) throw ResultError("cannot open the input file " + inputPath);

    char title[101];
    char buf[256];
    int lineNo = 0;
    auto next = [&](const char* what) -> std::string {
        ++lineNo;
        if (!std::fgets(buf, sizeof buf, file.get()))
            throw ResultError("the input file " + inputPath + " ends before its " + what + " line (line " +
                              std::to_string(lineNo) + ")");
        return std::string(buf);
    };

    ModelInfo info;
    ++lineNo;
    if (!std::fgets(title, sizeof title, file.get())) throw ResultError("the input file " + inputPath + " is empty");
    info.title = Trim(title);

    const std::string host = next("host properties");
    info.numSeams = IntValue(host, 3);
    info.unitSystem = IntValue(host, 4);
    const int hasCoalSetLines = IntValue(host, 5);
    if (info.numSeams < 1 || info.numSeams > 10)
        throw ResultError("the input file " + inputPath + " gives " + std::to_string(info.numSeams) +
                          " seams (1 to 10 are possible)");
    if (info.unitSystem < 0 || info.unitSystem > 3)
        throw ResultError("the input file " + inputPath + " gives the unit system " + std::to_string(info.unitSystem) +
                          " (0 to 3 are possible)");
    if (hasCoalSetLines == 1) next("coal set");

    const std::string materials = next("materials");
    const int numMaterials = IntValue(materials, 0);
    const int numCoalSets = IntValue(materials, 1);
    if (numMaterials < 1 || numMaterials > 52)
        throw ResultError("the input file " + inputPath + " gives " + std::to_string(numMaterials) +
                    " materials (1 to 52 are possible)");
    info.materials.m_numMaterials = numMaterials;
    for (int k = 0; k < numMaterials; ++k) {
        const std::string material = next("material");
        info.materials.m_materialType[k] = IntValue(material, 0);
        for (int v = 0; v < 5; ++v) info.materials.m_materialProps[k][v] = RealValue(material, v + 1);
    }
    if (hasCoalSetLines == 1 && numCoalSets > 0) {
        for (int k = 0; k < numCoalSets; ++k) next("coal set");
    }

    const std::string grid = next("grid");
    info.elementWidth = RealValue(grid, 0);
    info.numX = IntValue(grid, 1);
    info.numY = IntValue(grid, 2);
    if (info.numX < 1 || info.numY < 1 || info.elementWidth == 0)
        throw ResultError("the input file " + inputPath + " gives an empty element grid");

    info.seamX.assign(static_cast<std::size_t>(info.numSeams) + 1, 0.0);
    info.seamY = info.seamX;
    info.seamZ = info.seamX;
    info.seamThickness = info.seamX;
    for (int s = 1; s <= info.numSeams; ++s) {
        const std::string seam = next("seam");
        info.seamX[static_cast<std::size_t>(s)] = RealValue(seam, 0);
        info.seamY[static_cast<std::size_t>(s)] = RealValue(seam, 1);
        info.seamZ[static_cast<std::size_t>(s)] = RealValue(seam, 2);
        info.seamThickness[static_cast<std::size_t>(s)] = RealValue(seam, 3);
    }

    const std::string control = next("control");
    info.numSteps = IntValue(control, 4);
    ModelOptions& o = info.options;
    o.m_surfaceEffects = IntValue(control, 5);
    info.numOffSeamPlanes = IntValue(control, 6);
    o.m_calcTopo = IntValue(control, 7);
    o.m_calcSafetyFactors = IntValue(control, 8);
    o.m_calcRemoteStrains = IntValue(control, 9);
    o.m_calcEnergy = IntValue(control, 10);
    o.m_includeFault = IntValue(control, 11);
    o.m_calcRoofStress = IntValue(control, 12);

    if (info.numOffSeamPlanes < 0 || info.numOffSeamPlanes > 100000)
        throw ResultError("the input file " + inputPath + " asks for " + std::to_string(info.numOffSeamPlanes) +
                    " off-seam planes (0 to 100000 can be read back)");

    const std::string edges = next("boundary conditions");
    info.bcNorth = IntValue(edges, 0);
    info.bcEast = IntValue(edges, 1);
    info.bcSouth = IntValue(edges, 2);
    info.bcWest = IntValue(edges, 3);

    if (info.numOffSeamPlanes > 0) {
        const std::string planes = next("off-seam grid");
        OffSeamGrid& g = info.offSeam;
        g.m_numOffSeamPlanes = info.numOffSeamPlanes;
        g.m_offSeamNumBlocks = IntValue(planes, 0);
        g.m_offSeamBlockWidth = RealValue(planes, 1);
        g.m_offSeamNumX = IntValue(planes, 2);
        g.m_offSeamNumY = IntValue(planes, 3);
        g.m_offSeamX = RealValue(planes, 4);
        g.m_offSeamY = RealValue(planes, 5);
        g.m_offSeamZ.assign(static_cast<std::size_t>(info.numOffSeamPlanes) + 1, 0.0);
        for (int p = 1; p <= info.numOffSeamPlanes; ++p)
            g.m_offSeamZ[static_cast<std::size_t>(p)] = RealValue(planes, 5 + p);
    }
    return info;
}
