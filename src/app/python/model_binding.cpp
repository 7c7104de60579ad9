#include "app/python/model_binding.h"

#include "build/build_model.h"
#include "build/description.h"
#include "build/write_model.h"
#include "calibrate/description_edit.h"
#include "core/model_dat.h"
#include "core/valid_ranges.h"
#include "input/read_input.h"
#include "input/setup_units.h"
#include "input/write_input.h"
#include "run/session.h"

#include <pybind11/stl.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace py = pybind11;

namespace tavisk::python {

namespace {

// The scalar input fields, by their engine names.
template <class F>
void ForEachScalar(F&& f, auto& m)
{
    f("m_poissonsRatio", m.m_poissonsRatio);
    f("m_elasticModulus", m.m_elasticModulus);
    f("m_layerThickness", m.m_layerThickness);
    f("m_stressGradient", m.m_stressGradient);
    f("m_unitSystem", m.m_unitSystem);
    f("m_hasCoalSetLines", m.m_hasCoalSetLines);
    f("m_numCoalSets", m.m_numCoalSets);
    f("m_elementWidth", m.m_elementWidth);
    f("m_numX", m.m_numX);
    f("m_numY", m.m_numY);
    f("m_bcNorth", m.m_bcNorth);
    f("m_bcEast", m.m_bcEast);
    f("m_bcSouth", m.m_bcSouth);
    f("m_bcWest", m.m_bcWest);
    f("m_relaxFactor", m.m_relaxFactor);
    f("m_convergence", m.m_convergence);
    f("m_maxIterations", m.m_maxIterations);
    f("m_startStep", m.m_startStep);
    f("m_numSteps", m.m_numSteps);
    f("m_surfaceEffects", m.m_surfaceEffects);
    f("m_calcTopo", m.m_calcTopo);
    f("m_calcSafetyFactors", m.m_calcSafetyFactors);
    f("m_calcRemoteStrains", m.m_calcRemoteStrains);
    f("m_calcEnergy", m.m_calcEnergy);
    f("m_includeFault", m.m_includeFault);
    f("m_calcRoofStress", m.m_calcRoofStress);
    f("m_offSeamNumBlocks", m.m_offSeamNumBlocks);
    f("m_offSeamBlockWidth", m.m_offSeamBlockWidth);
    f("m_offSeamNumX", m.m_offSeamNumX);
    f("m_offSeamNumY", m.m_offSeamNumY);
    f("m_offSeamX", m.m_offSeamX);
    f("m_offSeamY", m.m_offSeamY);
    f("m_faultParallelY", m.m_faultParallelY);
    f("m_faultXFirst", m.m_faultXFirst);
    f("m_faultXLast", m.m_faultXLast);
    f("m_faultYFirst", m.m_faultYFirst);
    f("m_faultYLast", m.m_faultYLast);
}

py::object Item(const py::dict& fields, const char* name)
{
    if (!fields.contains(name)) throw py::key_error(std::string("the model has no field ") + name);
    return fields[name];
}

std::string Title(const std::string& withLineEnd)
{
    std::string title = withLineEnd;
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What read and build give Python: fields, codes, and what else they know.
py::dict ModelDict(const CModelDat& model, const StepCodes& codes)
{
    py::dict out;
    out["fields"] = FieldsOf(model);
    out["codes"] = CodesArray(codes);
    return out;
}

// Messages kept for an error, as the session shows them.
class KeptNotices : public Notices {
public:
    void MessageBox(const std::string& text) override { kept += text; }
    void StandardOutput(const std::string&) override {}
    std::string kept;
};

py::dict ReadInputFile(const std::string& path)
{
    // A missing file or a folder is named as the command line names it (RI1c).
    KeptNotices notices;
    if (!ModelPathUsable(path, notices)) throw FatalError(notices.kept, 1);
    CModelDat model;
    StepCodes codes;
    {
        py::gil_scoped_release release;
        ReadModelFile(model, path, &codes);
    }
    py::dict out = ModelDict(model, codes);
    if (model.TopoOn()) {
        // The ground surface lives in the .top file next to the input file.
        std::filesystem::path top(path);
        top.replace_extension(".top");
        if (std::filesystem::exists(top)) out["top_text"] = py::bytes(ReadText(top.string()));
    }
    return out;
}

py::dict Built(const build::BuiltModel& built)
{
    CModelDat model;
    build::FillModel(built, model);
    py::dict out = ModelDict(model, build::CodesOf(built));
    py::list steps, seams;
    for (const build::Step& s : built.description.steps) steps.append(s.name);
    for (const build::Seam& s : built.description.seams) seams.append(s.name);
    out["step_names"] = steps;
    out["seam_names"] = seams;
    out["warnings"] = built.warnings;
    out["summary"] = built.summary;
    if (built.description.topography) out["top_text"] = py::bytes(build::TopFileText(built));
    out["stages_text"] = build::StagesText(built);
    out["field_coal_text"] = build::FieldCoalsText(built);
    return out;
}

py::dict BuildFile(const std::string& path)
{
    std::optional<build::BuiltModel> built;
    {
        py::gil_scoped_release release;
        built = build::BuildModel(path);
    }
    return Built(*built);
}

py::dict BuildText(const std::string& text, const std::string& path)
{
    std::optional<build::BuiltModel> built;
    {
        py::gil_scoped_release release;
        built = build::BuildModel(build::ReadDescriptionText(text, path));
    }
    return Built(*built);
}

void WriteInputPath(const py::dict& fields, const py::array_t<std::uint8_t>& codes, const std::string& path)
{
    CModelDat model;
    SetFields(model, fields);
    WriteInputFile(model, CodesOf(codes), path);
}

std::string InputTextOf(const py::dict& fields, const py::array_t<std::uint8_t>& codes)
{
    CModelDat model;
    SetFields(model, fields);
    return InputText(model, CodesOf(codes));
}

// (text, line) of the reader's refusal of `value` for the field (its tag is
// "RI<line>v" and its status the line); ("", 0) when the value is valid.
std::pair<std::string, int> CheckField(const std::string& field, double value)
{
    const std::optional<ValidRange> range = RangeOfField(field);
    if (!range || range->Contains(value)) return {"", 0};
    return {std::string(range->label) + ": " + Format("%.15g is out of range: it must be ", value) + range->Describe() +
                " (" + std::string(range->why) + Format(") - RI%iv", range->line),
            range->line};
}

py::list LawTable()
{
    py::list out;
    for (const build::LawInfo& law : build::Laws()) {
        py::dict d;
        d["type"] = law.type;
        d["name"] = law.words;
        py::list values;
        for (const std::string& v : law.values) values.append(v);
        d["values"] = values;
        d["gob"] = law.gob;
        out.append(d);
    }
    return out;
}

// The description's text with the value at `path` set to `value`, written
// by the builder's in-place editor (comments and layout kept).
std::string SetDescriptionValue(const std::string& text, const std::string& fileName,
                                const std::vector<std::string>& path, double value)
{
    return calibrate::SetValue(text, fileName, path, value);
}

} // namespace

py::dict FieldsOf(const CModelDat& m)
{
    py::dict d;
    ForEachScalar([&](const char* name, const auto& value) { d[name] = value; }, m);
    d["m_title"] = Title(m.m_title);
    py::list materials;
    for (int k = 0; k < m.m_numMaterials; ++k) {
        py::list props;
        for (double p : m.m_materialProps[k]) props.append(p);
        materials.append(py::make_tuple(m.m_materialType[k], props));
    }
    d["materials"] = materials;
    py::list seams;
    for (int s = 1; s <= m.m_numSeams; ++s)
        seams.append(py::make_tuple(m.m_seamX[s], m.m_seamY[s], m.m_seamZ[s], m.m_seamThickness[s]));
    d["seams"] = seams;
    py::list planes;
    for (int p = 1; p <= m.m_numOffSeamPlanes && p < static_cast<int>(m.m_offSeamZ.size()); ++p)
        planes.append(m.m_offSeamZ[static_cast<std::size_t>(p)]);
    d["off_seam_z"] = planes;
    return d;
}

void SetFields(CModelDat& m, const py::dict& fields)
{
    ForEachScalar([&](const char* name, auto& value) { value = Item(fields, name).cast<std::decay_t<decltype(value)>>(); },
                  m);
    m.m_title = Item(fields, "m_title").cast<std::string>() + "\n";
    const auto materials = Item(fields, "materials").cast<std::vector<std::pair<int, std::vector<double>>>>();
    if (materials.size() > static_cast<std::size_t>(kMaxMaterials))
        throw py::value_error("a model has at most " + std::to_string(kMaxMaterials) + " materials");
    m.m_numMaterials = static_cast<int>(materials.size());
    for (std::size_t k = 0; k < materials.size(); ++k) {
        m.m_materialType[k] = materials[k].first;
        if (materials[k].second.size() != 5) throw py::value_error("a material has five values");
        for (int p = 0; p < 5; ++p) m.m_materialProps[k][p] = materials[k].second[static_cast<std::size_t>(p)];
    }
    const auto seams = Item(fields, "seams").cast<std::vector<std::array<double, 4>>>();
    if (seams.empty() || seams.size() > static_cast<std::size_t>(kMaxSeams))
        throw py::value_error("a model has 1 to " + std::to_string(kMaxSeams) + " seams");
    m.m_numSeams = static_cast<int>(seams.size());
    for (std::size_t s = 0; s < seams.size(); ++s) {
        m.m_seamX[s + 1] = seams[s][0];
        m.m_seamY[s + 1] = seams[s][1];
        m.m_seamZ[s + 1] = seams[s][2];
        m.m_seamThickness[s + 1] = seams[s][3];
    }
    const auto planes = Item(fields, "off_seam_z").cast<std::vector<double>>();
    m.m_numOffSeamPlanes = static_cast<int>(planes.size());
    m.m_offSeamZ.assign(1, 0.0);
    m.m_offSeamZ.insert(m.m_offSeamZ.end(), planes.begin(), planes.end());
    if (m.m_unitSystem >= 0 && m.m_unitSystem <= 3) SetupUnits(m, m, m);
}

py::array_t<std::uint8_t> CodesArray(const StepCodes& codes)
{
    const int N = codes.NumSteps(), S = codes.NumSeams(), NX = codes.NumX(), NY = codes.NumY();
    py::array_t<std::uint8_t> out({N, S, NY, NX});
    auto a = out.mutable_unchecked<4>();
    for (int n = 1; n <= N; ++n)
        for (int s = 1; s <= S; ++s)
            for (int y = 1; y <= NY; ++y)
                for (int x = 1; x <= NX; ++x)
                    a(n - 1, s - 1, y - 1, x - 1) = static_cast<std::uint8_t>(codes.At(n, s, x, y));
    return out;
}

StepCodes CodesOf(const py::array_t<std::uint8_t>& array)
{
    if (array.ndim() != 4) throw py::value_error("the step codes are an array of steps x seams x NY x NX");
    const auto a = array.unchecked<4>();
    const int N = static_cast<int>(a.shape(0)), S = static_cast<int>(a.shape(1));
    const int NY = static_cast<int>(a.shape(2)), NX = static_cast<int>(a.shape(3));
    StepCodes codes(N, S, NX, NY);
    for (int n = 1; n <= N; ++n)
        for (int s = 1; s <= S; ++s)
            for (int y = 1; y <= NY; ++y)
                for (int x = 1; x <= NX; ++x) codes.At(n, s, x, y) = static_cast<char>(a(n - 1, s - 1, y - 1, x - 1));
    return codes;
}

void BindModel(py::module_& m)
{
    m.def("read_input", &ReadInputFile, py::arg("path"), "Reads an input file: fields, codes (, top_text).");
    m.def("build_file", &BuildFile, py::arg("path"), "Builds a description file.");
    m.def("build_text", &BuildText, py::arg("text"), py::arg("path"), "Builds a description held as text.");
    m.def("write_input", &WriteInputPath, py::arg("fields"), py::arg("codes"), py::arg("path"),
          "Writes an input file through the engine's writer.");
    m.def("input_text", &InputTextOf, py::arg("fields"), py::arg("codes"), "The input file's text.");
    m.def("check_field", &CheckField, py::arg("field"), py::arg("value"),
          "(text, line) of the reader's refusal of the value, (\"\", 0) when it is valid.");
    m.def(
        "check_material",
        [](int type, const std::array<double, 5>& props) {
            if (type < 1 || type > 6) return std::string("the material law (type) must be 1 to 6");
            return tavisk::CheckMaterial(type, props.data());
        },
        py::arg("type"), py::arg("values"), "\"\" when a material's values are valid for its law, else why not.");
    m.def("laws", &LawTable, "The material laws: type, name, value names.");
    m.def("set_description_value", &SetDescriptionValue, py::arg("text"), py::arg("file_name"), py::arg("path"),
          py::arg("value"), "The description's text with one value set in place.");
}

} // namespace tavisk::python
