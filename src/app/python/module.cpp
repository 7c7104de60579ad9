// _tavisk: the compiled half of the Python package tavisk.
//
// A narrow binding: models cross it as a dict of the model's input fields by
// their engine names ("m_layerThickness", ...) and the step codes as a uint8
// array [step][seam][y][x]; results as dicts of NumPy arrays.  The Python
// half (tavisk/*.py) gives them their names, types and checks.  Every
// FatalError of the engine becomes tavisk.Error (message, tag, status).
#include "app/python/run_binding.h"
#include "app/python/model_binding.h"
#include "app/python/results_binding.h"

#include "calibrate/abutment_rules.h"
#include "core/fatal_error.h"
#include "core/result_columns.h"
#include "core/version.h"
#include "reports/number_text.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace {

// Raises tavisk.Error for a FatalError of the engine.
void RaiseEngineError(const FatalError& e)
{
    py::object error = py::module_::import("tavisk._errors").attr("Error");
    std::string text = e.Message();
    if (!e.Detail().empty()) text += e.Detail();
    py::object instance = error(text, e.Tag(), e.Status());
    PyErr_SetObject(error.ptr(), instance.ptr());
}

// The text of values as the result files print them ("%12.5g").
py::list FormatG12(py::array_t<double, py::array::c_style | py::array::forcecast> values)
{
    py::list out;
    const double* data = values.data();
    char buffer[32];
    for (py::ssize_t i = 0; i < values.size(); ++i) {
        char* end = tavisk::text::PutG12_5(buffer, data[i]);
        out.append(py::str(buffer, static_cast<std::size_t>(end - buffer)));
    }
    return out;
}

} // namespace

PYBIND11_MODULE(_tavisk, m)
{
    m.doc() = "The engine of tavisk, bound for the package's Python half (use the package tavisk).";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const FatalError& e) {
            RaiseEngineError(e);
        }
    });
    m.attr("version") = TAVISK_VERSION;
    m.def(
        "column_short_name",
        [](const std::string& name) {
            const ResultColumn* c = FindResultColumn(name);
            return c != nullptr ? std::string(c->shortName) : std::string();
        },
        py::arg("name"), "The short name of a result column (as `tavisk plot --column` takes it); \"\" when unknown.");
    m.def(
        "column_header",
        [](const std::string& shortName) {
            const ResultColumn* c = FindColumnByShortName(shortName);
            if (c == nullptr) throw FatalError("no result column is called " + shortName, 1);
            return std::string(c->name);
        },
        py::arg("short_name"), "The header name of the result column `tavisk plot --column` calls short_name.");
    m.def(
        "measure_abutment",
        [](const std::vector<double>& gob, const std::vector<double>& coal, double width, double sigma0) {
            const tavisk::calibrate::AbutmentMeasures a = tavisk::calibrate::MeasureAbutment(gob, coal, width, sigma0);
            py::dict d;
            d["abutment_load"] = a.abutmentLoad;
            d["extent"] = a.extent;
            d["peak_stress"] = a.peakStress;
            d["gob_share"] = a.gobShare;
            d["gob_load"] = a.gobLoad;
            return d;
        },
        py::arg("gob"), py::arg("coal"), py::arg("width"), py::arg("sigma0"),
        "The side-abutment measures of one row of seam stresses, as `tavisk calibrate` takes them: `gob` from the "
        "panel's centre line to the rib, `coal` from the rib outwards.");
    m.def("format_g12", &FormatG12, "Values as the result files print them: printf(\"%12.5g\").");
    tavisk::python::BindModel(m);
    tavisk::python::BindRun(m);
    tavisk::python::BindResults(m);
}
