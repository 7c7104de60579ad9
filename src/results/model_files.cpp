#include "results/model_files.h"

#include "input/read_input.h"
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

ModelInfo ReadModelInfo(const std::string& inputPath)
{
    if (std::FILE* probe = std::fopen(inputPath.c_str(), "r")) std::fclose(probe);
    else throw ResultError("cannot open the input file " + inputPath);

    // The engine's own reader, with every check a run makes: results are
    // never drawn on a model the run would have refused.  It stops after the
    // header lines and writes nothing.
    const auto model = std::make_unique<CModelDat>();
    try {
        ReadModelFile(*model, inputPath);
    } catch (const FatalError& e) {
        const std::string& text = e.Message();
        throw ResultError("the input file " + inputPath + " cannot be read: " + text.substr(0, text.find('\n')));
    }
    const CModelDat& m = *model;
    ModelInfo info;
    info.title = Trim(m.m_title);
    info.unitSystem = m.m_unitSystem;
    info.numSeams = m.m_numSeams;
    info.elementWidth = m.m_elementWidth;
    info.numX = m.m_numX;
    info.numY = m.m_numY;
    info.numSteps = m.m_numSteps;
    info.seamX.assign(m.m_seamX, m.m_seamX + m.m_numSeams + 1);
    info.seamY.assign(m.m_seamY, m.m_seamY + m.m_numSeams + 1);
    info.seamZ.assign(m.m_seamZ, m.m_seamZ + m.m_numSeams + 1);
    info.seamThickness.assign(m.m_seamThickness, m.m_seamThickness + m.m_numSeams + 1);
    info.materials = static_cast<const MaterialTable&>(m);
    info.options = static_cast<const ModelOptions&>(m);
    info.numOffSeamPlanes = m.m_numOffSeamPlanes;
    info.bcNorth = m.m_bcNorth;
    info.bcEast = m.m_bcEast;
    info.bcSouth = m.m_bcSouth;
    info.bcWest = m.m_bcWest;
    info.offSeam = static_cast<const OffSeamGrid&>(m);
    return info;
}
