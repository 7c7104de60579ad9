#include "input/write_input.h"

#include "core/material_laws.h"
#include "core/model_dat.h"
#include "core/text_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

// The title the reader keeps: at most 99 characters before its line end.
constexpr std::size_t kMaxTitle = 99;

[[noreturn]] void Refuse(const std::string& what)
{
    throw FatalError("Cannot write the input file: " + what + "\n", 1);
}

bool IsCode(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '1' || c == '0';
}

// One line of comma-separated values, each added in its shortest exact form.
class Line {
public:
    explicit Line(std::string& text) : m_text(text) {}
    ~Line() { m_text += '\n'; }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    Line& Int(int v)
    {
        char buf[16];
        Put(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        return *this;
    }
    Line& Real(double v, const char* field)
    {
        if (!std::isfinite(v)) Refuse(std::string(field) + " is not a finite number");
        char buf[32];
        Put(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        return *this;
    }

private:
    void Put(const char* b, const char* e)
    {
        if (m_any) m_text += ", ";
        m_text.append(b, e);
        m_any = true;
    }
    std::string& m_text;
    bool m_any = false;
};

void CheckTitle(const std::string& title)
{
    if (title.find_first_of("\r\n") != std::string::npos) Refuse("the title holds a line break");
    if (title.size() > kMaxTitle)
        Refuse(Format("the title has %zu characters; the reader keeps at most %zu", title.size(), kMaxTitle));
}

void CheckCounts(const CModelDat& m, const StepCodes& codes)
{
    if (m.m_numSeams < 1 || m.m_numSeams > kMaxSeams)
        Refuse(Format("the number of seams %i is outside 1..%i", m.m_numSeams, kMaxSeams));
    if (m.m_numMaterials < 1 || m.m_numMaterials > kMaxMaterials)
        Refuse(Format("the number of materials %i is outside 1..%i", m.m_numMaterials, kMaxMaterials));
    if (m.m_numOffSeamPlanes > 0 && m.m_offSeamZ.size() < static_cast<std::size_t>(m.m_numOffSeamPlanes) + 1)
        Refuse(Format("%i off-seam planes but %zu elevations", m.m_numOffSeamPlanes,
                      m.m_offSeamZ.empty() ? std::size_t{0} : m.m_offSeamZ.size() - 1));
    if (m.m_hasCoalSetLines == 1 && m.m_numCoalSets > 1000000)
        Refuse(Format("%i coal-set lines", m.m_numCoalSets));
    const int steps = m.m_numSteps < 0 ? 0 : m.m_numSteps;
    if (codes.NumSteps() != steps)
        Refuse(Format("the model has %i steps but codes are given for %i", m.m_numSteps, codes.NumSteps()));
    if (steps > 0 && (codes.NumSeams() != m.m_numSeams || codes.NumX() != m.m_numX || codes.NumY() != m.m_numY))
        Refuse(Format("the codes are for %i seams of %i x %i elements, the model has %i seams of %i x %i",
                      codes.NumSeams(), codes.NumX(), codes.NumY(), m.m_numSeams, m.m_numX, m.m_numY));
    for (int n = 1; n <= codes.NumSteps(); ++n) {
        const std::string& step = codes.Step(n);
        for (std::size_t i = 0; i < step.size(); ++i)
            if (!IsCode(step[i]))
                Refuse(Format("code %zu of step %i is character %i, not a code", i + 1, n,
                              static_cast<unsigned char>(step[i])));
    }
}

void HeaderLines(const CModelDat& m, std::string& t)
{
    std::string title = m.m_title;
    if (!title.empty() && title.back() == '\n') title.pop_back();
    CheckTitle(title);
    t += title + "\n";

    Line(t).Real(m.m_poissonsRatio, "the Poisson's ratio").Real(m.m_elasticModulus, "the elastic modulus")
        .Real(m.m_layerThickness, "the layer thickness").Int(m.m_numSeams).Int(m.m_unitSystem)
        .Int(m.m_hasCoalSetLines);
    if (m.m_hasCoalSetLines == 1) t += "\n"; // skipped by the reader
    Line(t).Int(m.m_numMaterials).Int(m.m_numCoalSets);
    for (int k = 0; k < m.m_numMaterials; ++k) {
        Line line(t);
        line.Int(m.m_materialType[k]);
        for (int v = 0; v < tavisk::laws::kNumProperties; ++v)
            line.Real(m.m_materialProps[k][v], Format("value %i of material %i", v + 1, k + 1).c_str());
    }
    if (m.m_hasCoalSetLines == 1)
        for (int k = 0; k < m.m_numCoalSets; ++k) t += "\n";

    Line(t).Real(m.m_elementWidth, "the element width").Int(m.m_numX).Int(m.m_numY)
        .Real(m.m_stressGradient, "the stress gradient");
    for (int s = 1; s <= m.m_numSeams; ++s) {
        const std::string seam = Format("seam %i", s);
        Line(t).Real(m.m_seamX[s], (seam + " X").c_str()).Real(m.m_seamY[s], (seam + " Y").c_str())
            .Real(m.m_seamZ[s], (seam + " Z").c_str()).Real(m.m_seamThickness[s], (seam + " thickness").c_str());
    }
}

void OptionLines(const CModelDat& m, std::string& t)
{
    Line(t).Real(m.m_relaxFactor, "the relaxation factor").Real(m.m_convergence, "the convergence criterion")
        .Int(m.m_maxIterations).Int(m.m_startStep).Int(m.m_numSteps).Int(m.m_surfaceEffects)
        .Int(m.m_numOffSeamPlanes).Int(m.m_calcTopo).Int(m.m_calcSafetyFactors).Int(m.m_calcRemoteStrains)
        .Int(m.m_calcEnergy).Int(m.m_includeFault).Int(m.m_calcRoofStress);
    Line(t).Int(m.m_bcNorth).Int(m.m_bcEast).Int(m.m_bcSouth).Int(m.m_bcWest);
    if (m.m_numOffSeamPlanes > 0) {
        Line line(t);
        line.Int(m.m_offSeamNumBlocks).Real(m.m_offSeamBlockWidth, "the off-seam block width")
            .Int(m.m_offSeamNumX).Int(m.m_offSeamNumY).Real(m.m_offSeamX, "the off-seam X")
            .Real(m.m_offSeamY, "the off-seam Y");
        for (int p = 1; p <= m.m_numOffSeamPlanes; ++p)
            line.Real(m.m_offSeamZ[static_cast<std::size_t>(p)], Format("the Z of off-seam plane %i", p).c_str());
    }
    if (m.m_includeFault == 1)
        Line(t).Int(m.m_faultParallelY).Int(m.m_faultXLast).Int(m.m_faultYLast).Int(m.m_faultXFirst)
            .Int(m.m_faultYFirst);
}

void CodeLines(const StepCodes& codes, std::string& t)
{
    const auto nx = static_cast<std::size_t>(codes.NumX());
    for (int n = 1; n <= codes.NumSteps(); ++n) {
        const std::string& step = codes.Step(n);
        for (std::size_t row = 0; row < step.size(); row += nx) t.append(step, row, nx) += '\n';
    }
}

} // namespace

std::string InputText(const CModelDat& model, const StepCodes& codes)
{
    CheckCounts(model, codes);
    std::string text;
    HeaderLines(model, text);
    OptionLines(model, text);
    CodeLines(codes, text);
    return text;
}

void WriteInput(const CModelDat& model, const StepCodes& codes, std::ostream& out)
{
    out << InputText(model, codes);
}

void WriteInputFile(const CModelDat& model, const StepCodes& codes, const std::string& path)
{
    const std::string text = InputText(model, codes);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw FatalError("Could not create the input file " + path + "\n", 1);
    std::fwrite(text.data(), 1, text.size(), f);
    CloseWrittenFile(f, path);
}
