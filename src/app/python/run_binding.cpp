#include "app/python/run_binding.h"

#include "core/model_dat.h"
#include "core/result_columns.h"
#include "core/run_interrupted.h"
#include "run/run_model.h"
#include "run/session.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace tavisk::python {

namespace {

// One captured grid: [step][plane][y][x] values as the files print them
// (times the unit factor of the column).
struct Captured {
    std::string name, unit;
    bool startsGroup = false;
    int planes = 0, nx = 0, ny = 0;
    std::vector<double> values;
};

// The notices of a run from Python: messages and console text are kept
// (shown only when asked), and every complete step's values are copied.
class CaptureNotices : public Notices {
public:
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    void StandardOutput(const std::string& text) override
    {
        if (keepConsole) console += text;
    }
    void StepComplete(const CModelDat& m, int step) override
    {
        if (columns.empty()) Start(m);
        const std::vector<const ResultColumn*> present = PresentColumns(m, m.m_numSeams);
        for (std::size_t k = 0; k < present.size(); ++k)
            Copy(columns[k], (m.*present[k]->grid), UnitFactor(present[k]->unit, m), m.m_numSeams, m.m_numX, m.m_numY);
        if (m.m_numOffSeamPlanes >= 1) {
            const auto off = OffSeamColumns();
            for (std::size_t k = 0; k < off.size(); ++k)
                Copy(offSeam[k], (m.*off[k].grid), UnitFactor(off[k].unit, m), m.m_numOffSeamPlanes, m.m_offSeamNumX,
                     m.m_offSeamNumY);
        }
        if (step == 1 && m.TopoOn()) {
            // The topographic overburden stresses as the .tpo file holds them (unscaled).
            Copy(topo, m.m_overburdenGrid, 1.0, m.m_numSeams, m.m_numX, m.m_numY);
        }
        stepsComplete = step;
    }

    std::vector<std::string> messages;
    std::string console;
    bool keepConsole = false;
    std::vector<Captured> columns, offSeam;
    Captured topo;
    int stepsComplete = 0;

private:
    void Start(const CModelDat& m)
    {
        const std::vector<const ResultColumn*> present = PresentColumns(m, m.m_numSeams);
        for (std::size_t k = 0; k < present.size(); ++k) {
            Captured c;
            c.name = present[k]->name;
            c.unit = present[k]->fixedUnit != nullptr ? present[k]->fixedUnit : UnitLabel(present[k]->unit, m);
            c.startsGroup = StartsGroup(present, k);
            columns.push_back(std::move(c));
        }
        if (m.m_numOffSeamPlanes >= 1)
            for (const OffSeamColumn& o : OffSeamColumns()) {
                Captured c;
                c.name = o.name;
                c.unit = o.fixedUnit != nullptr ? o.fixedUnit : UnitLabel(o.unit, m);
                offSeam.push_back(std::move(c));
            }
        topo.name = "Topographic Overburden Stress";
    }
    static void Copy(Captured& c, const DCube& grid, double factor, int planes, int nx, int ny)
    {
        c.planes = planes;
        c.nx = nx;
        c.ny = ny;
        for (int p = 1; p <= planes; ++p)
            for (int y = 1; y <= ny; ++y)
                for (int x = 1; x <= nx; ++x) c.values.push_back(grid[p][x][y] * factor);
    }
};

// The status line's fields, told to a Python callable; a stop request seen
// where the engine reports its elapsed time (a safe point, as for Ctrl-C)
// ends the run as interrupted.
class PythonDisplay : public ProgressDisplay {
public:
    PythonDisplay(py::object progress, py::object stop, int totalSteps)
        : m_progress(std::move(progress)), m_stop(std::move(stop)), m_totalSteps(totalSteps)
    {
    }
    ~PythonDisplay() override
    {
        py::gil_scoped_acquire gil;
        m_progress = py::object();
        m_stop = py::object();
    }

    int SetPhaseText(std::string text) override
    {
        m_phase = std::move(text);
        return Tell(true);
    }
    int SetStep(int n) override
    {
        m_step = n;
        m_iteration = 0;
        return Tell(true);
    }
    int SetPrimarySeam(int n) override
    {
        m_seam = n;
        return Tell(false);
    }
    int SetSecondarySeam(int n) override
    {
        m_sourceSeam = n;
        return Tell(false);
    }
    int SetDetailLevel(int n) override
    {
        m_level = n;
        return Tell(true);
    }
    int SetIteration(int n, float change) override
    {
        m_iteration = n;
        m_change = change;
        return Tell(false);
    }
    int SetElapsedTime(std::int64_t seconds) override
    {
        m_elapsed = seconds;
        Tell(false);
        if (StopAsked())
            throw RunInterrupted("The run was interrupted by a stop request - RM4\n", kStopStatus);
        return 1;
    }
    int SetGridline(int row, int) override
    {
        m_row = row;
        return Tell(false);
    }
    int BeginSORDisplay() override { return 1; }
    int EndSORDisplay() override { return 1; }
    int BeginSeamDisplay() override { return 1; }
    int EndRunDisplay() override { return 1; }
    int BeginProjectionDisplay() override { return 1; }
    int EndProjectionDisplay() override
    {
        m_row = 0;
        return 1;
    }
    int ShowStressProjection() override { return 1; }
    int ShowDisplacementProjection() override { return 1; }

    void SetTotalSteps(int steps) { m_totalSteps = steps; }

    // An exception the callable raised (it stops the run); rethrown by the caller.
    std::optional<py::error_already_set> callbackError;
    // Ctrl-C's status: 128 + SIGINT.
    static constexpr int kStopStatus = 130;

private:
    bool StopAsked()
    {
        if (m_stop.is_none()) return false;
        py::gil_scoped_acquire gil;
        try {
            return m_stop.attr("is_set")().cast<bool>();
        } catch (py::error_already_set& e) {
            callbackError.emplace(std::move(e));
            return true;
        }
    }
    // Calls the callable: at once for a change of step, level or phase, else
    // at most ten times a second.
    int Tell(bool always)
    {
        if (m_progress.is_none() || callbackError) return 1;
        const auto now = std::chrono::steady_clock::now();
        if (!always && now - m_lastTold < std::chrono::milliseconds(100)) return 1;
        m_lastTold = now;
        py::gil_scoped_acquire gil;
        try {
            py::dict d;
            d["step"] = m_step;
            d["steps"] = m_totalSteps;
            d["seam"] = m_seam;
            d["source_seam"] = m_sourceSeam;
            d["level"] = m_level;
            d["iteration"] = m_iteration;
            d["change"] = m_change;
            d["row"] = m_row;
            d["elapsed"] = m_elapsed;
            d["phase"] = m_phase;
            m_progress(d);
        } catch (py::error_already_set& e) {
            callbackError.emplace(std::move(e));
            throw RunInterrupted("The run was stopped by an error of its progress callback - RM4\n", kStopStatus);
        }
        return 1;
    }

    py::object m_progress, m_stop;
    int m_totalSteps = 0;
    int m_step = 0, m_seam = 0, m_sourceSeam = 0, m_level = 3, m_iteration = 0, m_row = 0;
    double m_change = 0;
    std::int64_t m_elapsed = 0;
    std::string m_phase;
    std::chrono::steady_clock::time_point m_lastTold{};
};

py::dict CapturedDict(const Captured& c, int steps)
{
    py::dict d;
    d["name"] = c.name;
    d["unit"] = c.unit;
    d["starts_group"] = c.startsGroup;
    const std::size_t per = static_cast<std::size_t>(c.planes) * c.nx * c.ny;
    const std::size_t n = per == 0 ? 0 : c.values.size() / per;
    py::array_t<double> a({static_cast<py::ssize_t>(steps == 0 ? n : steps), static_cast<py::ssize_t>(c.planes),
                           static_cast<py::ssize_t>(c.ny), static_cast<py::ssize_t>(c.nx)});
    std::copy(c.values.begin(), c.values.begin() + static_cast<std::ptrdiff_t>(a.size()), a.mutable_data());
    d["values"] = a;
    return d;
}

// Reads, echoes and runs the input file `path` as `tavisk run` does (under
// the model's lock), with the GIL released.  Returns what happened and the
// values of every complete step.
py::dict Run(const std::string& path, int threads, py::object progress, py::object stop, bool console)
{
    CModelDat model;
    CaptureNotices notices;
    notices.keepConsole = console;
    model.m_pNotices = &notices;
    auto display = std::make_unique<PythonDisplay>(progress, stop, 0);
    model.m_pDlg = display.get();

    int status = 0;
    bool completed = false, interrupted = false;
    std::string errorText;
    {
        py::gil_scoped_release release;
        std::unique_ptr<ModelLock> lock;
        status = LockModelFiles(model, path, "run", lock);
        if (status == 0) {
            try {
                status = ReadAndEchoModel(model, path);
            } catch (const FatalError& e) {
                status = e.Status();
                errorText = e.Message() + e.Detail();
            }
        }
        if (status == 0) {
            display->SetTotalSteps(model.m_numSteps);
            model.m_threads = threads;
            try {
                display->m_runStartTime = NowSeconds();
                RunModel(model);
                completed = true;
            } catch (const FatalError& e) {
                status = e.IsQuit() ? 0 : e.Status();
                interrupted = IsInterruption(e);
                errorText = e.Message() + e.Detail();
            }
        } else if (errorText.empty()) {
            for (const std::string& m : notices.messages) errorText += m;
        }
    }
    if (display->callbackError) {
        py::error_already_set e = std::move(*display->callbackError);
        throw e;
    }
    py::dict out;
    out["status"] = status;
    out["completed"] = completed;
    out["interrupted"] = interrupted;
    out["error"] = errorText;
    out["tag"] = errorText.empty() ? std::string() : FatalError(errorText, status).Tag();
    out["messages"] = notices.messages;
    out["console"] = notices.console;
    out["steps_complete"] = notices.stepsComplete;
    py::list columns, offSeam;
    for (const Captured& c : notices.columns) columns.append(CapturedDict(c, 0));
    for (const Captured& c : notices.offSeam) offSeam.append(CapturedDict(c, 0));
    out["columns"] = columns;
    out["off_seam"] = offSeam;
    if (!notices.topo.values.empty()) out["topo"] = CapturedDict(notices.topo, 1);
    return out;
}

} // namespace

void BindRun(py::module_& m)
{
    m.def("run", &Run, py::arg("path"), py::arg("threads"), py::arg("progress"), py::arg("stop"),
          py::arg("console") = false, "Reads, echoes and runs an input file; the values of every complete step.");
}

} // namespace tavisk::python
