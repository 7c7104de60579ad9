// RunModel: one complete run of a model that has been read and echoed.
//
// Preparation (grids, report, topographic stresses), then for every mining
// step: read the step's codes, solve every seam once, couple the seams on the
// detail levels 3 down to 0 (block sizes 10, 5, 2, 1), run the evaluation
// phases that are switched on, and write the step's profile tables and result
// files; at the end the final profile and the total time.  Every phase is
// logged to the report and shown on the progress display.
//
// A FatalError thrown anywhere inside (an SOR that does not converge, a bad
// material code, a file cut short, the user quitting) unwinds through here:
// the report is closed and the run grids are released on the way out, so the
// model can be read and run again.
#include "run/run_model.h"

#include "core/run_interrupted.h"
#include "core/threads.h"
#include "core/text_file.h"
#include "evaluation/energy.h"
#include "evaluation/pillar.h"
#include "evaluation/roof_stresses.h"
#include "evaluation/safety_factors.h"
#include "grids/off_seam.h"
#include "grids/topo_stress.h"
#include "input/step_codes.h"
#include "reports/profile.h"
#include "reports/result_files.h"
#include "run/run_record_keeper.h"
#include "run/seam_record.h"
#include "solver/block_average.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

// Block size and pass limit of detail level k = 0..3: entry k and entry k + 4.
constexpr int kLevelTable[8] = {1, 2, 5, 10, 20, 50, 100, 100};

// Status texts of the display are built in a buffer of 80 characters.
std::string StatusText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StatusText(const char* fmt, ...)
{
    char buffer[80];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// "%i secs" prints the low 32 bits of the phase duration.
int Secs(std::int64_t seconds) { return static_cast<int>(seconds); }

void Print(std::FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Print(std::FILE* f, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vfprintf(f, fmt, args);
    va_end(args);
}

// Seams solved at once need this many elements in all per thread; below it
// starting the threads costs more than the solves.
constexpr double kMinElementsPerSeamPart = 5000.0;

// Holds the report open for the run; closes it (unchecked) if the run is left
// by an error, since the error itself is what the user must see then.
class ReportFile {
public:
    explicit ReportFile(const std::string& path) : m_file(std::fopen(path.c_str(), "a")), m_path(path) {}
    ~ReportFile()
    {
        if (m_file != nullptr) std::fclose(m_file);
    }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    std::FILE* get() const { return m_file; }
    // The normal close: every write and the close itself must have succeeded.
    void Close()
    {
        std::FILE* f = m_file;
        m_file = nullptr;
        CloseWrittenFile(f, m_path);
    }
    // A write that failed in the middle of the run (full disk) stops it at
    // the end of the step instead of after hours of work that cannot be kept.
    void CheckWrites() const
    {
        if (std::ferror(m_file) != 0)
            throw FatalError("Could not write the file " + m_path +
                                 " completely: it was cut short (is the disk full or the folder gone?)\n",
                             1);
    }

private:
    std::FILE* m_file;
    std::string m_path;
};

// Releases the run grids when the run is left early by an error.
class RunGridsGuard {
public:
    explicit RunGridsGuard(CModelDat& model) : m_model(model) {}
    ~RunGridsGuard()
    {
        if (m_armed) m_model.FreeData();
    }
    RunGridsGuard(const RunGridsGuard&) = delete;
    RunGridsGuard& operator=(const RunGridsGuard&) = delete;
    void Disarm() { m_armed = false; }

private:
    CModelDat& m_model;
    bool m_armed = true;
};

// What the seams' solves at once share (RunDriver::SolveSeamsBeside): each
// seam's record and display, how each solve ended, and which seam the solves
// stop before.
struct BesideSolves {
    explicit BesideSolves(int seams) : S(seams), failed(static_cast<std::size_t>(seams) + 1),
                                       sweeps(static_cast<std::size_t>(seams) + 1, 0), stopBefore(seams + 1)
    {
    }
    // Makes every seam's record and display; false when a record cannot be
    // made.
    bool Open()
    {
        for (int s = 1; s <= S; ++s) {
            records.push_back(SeamRecord::Open());
            if (!records.back()) return false;
            displays.push_back(std::make_unique<BesideDisplay>(s, stopBefore));
        }
        return true;
    }
    SeamRecord& Record(int s) { return *records[static_cast<std::size_t>(s) - 1]; }
    BesideDisplay& Display(int s) { return *displays[static_cast<std::size_t>(s) - 1]; }
    // Stops the solves of the seams after s (s = 0: every solve).
    void StopAfter(int s)
    {
        for (int now = stopBefore.load(); s < now && !stopBefore.compare_exchange_weak(now, s);) {
        }
    }
    // One solve has ended, however it ended; after the last, the threads
    // lent to the others go.
    void Ended()
    {
        if (done.fetch_add(1) + 1 == S) lenders.Close();
    }

    const int S;
    std::vector<std::unique_ptr<SeamRecord>> records;
    std::vector<std::unique_ptr<BesideDisplay>> displays;
    std::vector<std::exception_ptr> failed; // by seam
    std::vector<int> sweeps;                // by seam
    std::exception_ptr userStop;
    std::atomic<int> stopBefore; // the lowest failed seam; 0: the user stopped the run
    std::atomic<int> next{1};    // the next seam to solve
    std::atomic<int> done{0};    // solves ended
    // The threads with no seam left to solve, lent to the solves still going.
    tavisk::threads::Lenders lenders;
};

// The state of one run that the phases below share.
class RunDriver {
public:
    RunDriver(CModelDat& model, const SeamKernels& kernels, std::FILE* report)
        : m(model), m_kernels(kernels), m_report(report), m_sweeps(static_cast<std::size_t>(model.m_numSeams) + 1)
    {
    }

    int maxPassIterations = 1001;

    void TopographicPhase();
    void Step(int step);

private:
    CModelDat& m;
    const SeamKernels& m_kernels;
    std::FILE* m_report;
    // Whole seconds of the latest timed phase: its report line prints them
    // and the profile counters collect them.
    std::int64_t m_phaseSeconds = 0;
    // What each seam's solves keep from one to the next, by seam slot.
    std::vector<SeamSweeps> m_sweeps;

    // A timed phase: the work, then the elapsed run time shown and
    // m_phaseSeconds set.
    template <class Work>
    auto Timed(Work&& work)
    {
        const std::int64_t start = NowSeconds();
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            EndPhase(start);
        } else {
            auto result = work();
            EndPhase(start);
            return result;
        }
    }
    void EndPhase(std::int64_t start)
    {
        m.m_pDlg->ShowElapsed();
        m_phaseSeconds = NowSeconds() - start;
    }

    // Where a seam's solve writes: its report lines, and for a solve beside
    // others its own display, notices and counts (else the run's).
    struct SeamChannel {
        std::FILE* report;
        const SeamSolve::Beside* beside;
    };
    SeamChannel OwnChannel() const { return {m_report, nullptr}; }
    ProgressDisplay& DisplayOf(const SeamChannel& c) const { return c.beside ? *c.beside->display : *m.m_pDlg; }
    long& WarningsOf(const SeamChannel& c) const { return (c.beside ? *c.beside->counts : m).m_es1aCount; }

    int SolveSeam(const SeamChannel& c, int step, int s, int level);
    int SolveSeamOfPass(const SeamChannel& c, int step, int s, int level, bool pass);
    void SolveSeams(int step, int level, bool pass);
    bool SeamsBeside() const;
    bool SolveSeamsBeside(int step, int level, bool pass);
    void SolveSeamsOfPart(BesideSolves& b, int part, int step, int level, bool pass);
    void ShowSeamsBeside(BesideSolves& b);
    void TellSeamsBeside(BesideSolves& b, int step, int level, bool pass);
    void Pass(int step, int level);
    void StressUpdate(int step, int level);
    void Project(int i, int j, bool mirror);

    // The evaluation phases of a step, in the order they run; each runs
    // when its option is on (kEvaluationPhases).
    void EvaluationPhases(int step, int level);
    void SafetyFactorPhase(int step, int level);
    void EnergyPhase(int step, int level);
    void RemoteStrainPhase(int step, int level);
    void RoofStressPhase(int step, int level);
    void OffSeamPhase(int step, int level);
    void RemoteDisplacementsOf(int i, int j, bool mirror);
    struct EvaluationPhase {
        bool (*on)(const CModelDat&);
        void (RunDriver::*run)(int step, int level);
    };
    static const EvaluationPhase kEvaluationPhases[5];
};

void RunDriver::TopographicPhase()
{
    Timed([&] { CalcTopoStress(m, m_kernels, m_report); });
    m.m_profile[0].m_topoSeconds = m_phaseSeconds;
    Print(m_report, "Total Time for Topographic Stress Calculations was %i secs.\n\n", Secs(m_phaseSeconds));
}

// One timed SOR solve of seam s at the given level, with its counters and the
// report line that follows it; returns the number of iterations.  The caller
// has written the "Entering SOR" line.
int RunDriver::SolveSeam(const SeamChannel& c, int step, int s, int level)
{
    if (c.beside == nullptr) {
        m.m_currentStep = step;
        m.m_currentSeam = s;
        m.m_currentLevel = level;
    }
    const long warningsBefore = WarningsOf(c);
    const std::int64_t start = NowSeconds();
    int n = 0;
    try {
        SeamSolve solve;
        solve.disp = m.m_disp[s];
        solve.codes = m.m_codes[s];
        solve.seam = s;
        solve.nx = m.m_numX;
        solve.ny = m.m_numY;
        solve.width = m.m_elementWidth;
        solve.thickness = m.m_seamThickness[s];
        solve.loads = {m.m_seamStress[s], m.m_overburdenGrid[s], m.m_mirrorStress[s], m.m_interseamStress[s]};
        solve.beside = c.beside;
        solve.kept = &m_sweeps[static_cast<std::size_t>(s)];
        n = m.FaultOn() ? m_kernels.SeamSORFault(m, solve, c.report) : m_kernels.SeamSOR(m, solve, c.report);
        DisplayOf(c).ShowElapsed();
    } catch (const FatalError&) {
        // The warnings of a solve that ended the run still get counted (a
        // solve beside others is told by SolveSeamsBeside).
        if (c.beside == nullptr)
            m.m_pNotices->SolveFinished(step, s, level, -1, m.m_es1aCount - warningsBefore);
        throw;
    }
    const std::int64_t seconds = NowSeconds() - start;
    ProfileCounters& p = m.m_profile[s];
    p.m_iterations[level] += n;
    p.m_sorSeconds[level] += seconds;
    p.m_loops[level] += 1;
    Print(c.report, "Step %i, Seam %i, Level %i - SOR took %i iterations %i secs to converge \n\n", step, s, level, n,
          Secs(seconds));
    if (c.beside == nullptr) m.m_pNotices->SolveFinished(step, s, level, n, m.m_es1aCount - warningsBefore);
    return n;
}

// Seam s's part of a pass (pass) or of a step's first solves: with a pass,
// its convergences saved first and averaged with them afterwards when the
// largest change has changed sign.
int RunDriver::SolveSeamOfPass(const SeamChannel& c, int step, int s, int k, bool pass)
{
    const int NX = m.m_numX, NY = m.m_numY;
    ProgressDisplay& dlg = DisplayOf(c);
    double** disp = m.m_disp[s];
    double** oldDisp = m.m_oldDisp[s];
    if (pass) {
        for (int x = 0; x <= NX + 1; ++x)
            for (int y = 0; y <= NY + 1; ++y) oldDisp[x][y] = disp[x][y];
        Print(c.report, "Saving Old Displacements for Step %i, Seam %i, Level %i\n\n", step, s, k);
        dlg.SetPhaseText(StatusText("Saving Old Disps for Seam %i", s));
    }
    dlg.SetPrimarySeam(s);
    dlg.SetSecondarySeam(0);
    const std::string solving = StatusText("Calculating Seam %i Displacements", s);
    if (!pass) dlg.SetPhaseText(solving);
    Print(c.report, "Entering SOR - Step %i, Seam %i, Level %i\n\n", step, s, k);
    if (pass) dlg.SetPhaseText(solving);

    const int n = SolveSeam(c, step, s, k);
    if (!pass) return n;

    // The largest change of this solve against that of the seam's solve
    // before: opposite signs mean the coupled solution overshoots, and the
    // mean of the two convergence grids damps it.
    const double p = m.m_sorMaxChange[s][0];
    const double q = m.m_sorMaxChange[s][1];
    if (std::fabs(p + q) != std::fabs(p) + std::fabs(q)) {
        for (int x = 0; x <= NX + 1; ++x)
            for (int y = 0; y <= NY + 1; ++y) disp[x][y] = (oldDisp[x][y] + disp[x][y]) * 0.5;
        Print(c.report, "Averaging Displacements for Step %i, Seam %i, Level %i\n\n", step, s, k);
        dlg.SetPhaseText(StatusText("Averaging Displacements for Seam %i", s));
    }
    return n;
}

// Every seam's solve of a pass (pass) or of a step's first solves, with the
// largest sweep count in maxPassIterations for a pass.
void RunDriver::SolveSeams(int step, int level, bool pass)
{
    if (pass) maxPassIterations = 0;
    if (SeamsBeside() && SolveSeamsBeside(step, level, pass)) return;
    for (int s = 1; s <= m.m_numSeams; ++s) {
        const int n = SolveSeamOfPass(OwnChannel(), step, s, level, pass);
        if (pass && n > maxPassIterations) maxPassIterations = n;
    }
}

// Seams are solved at once, one per thread, when the model has at least as
// many seams as threads and the seams are large enough to pay for it (or
// threading is forced).  With more threads than seams each seam's sweeps use
// them all instead (the wavefront of sor_kernel.h).
bool RunDriver::SeamsBeside() const
{
    const int S = m.m_numSeams;
    if (S < 2 || !m_kernels.SolvesBeside()) return false;
    const int threads = m.m_threads > 0 ? m.m_threads : tavisk::threads::HardwareThreads();
    if (threads < 2 || threads > S) return false;
    const double elements = static_cast<double>(S) * m.m_numX * m.m_numY;
    return tavisk::threads::PartsFor(threads, S, elements, kMinElementsPerSeamPart) >= 2;
}

// The seams' solves at once, each on one thread, in seam order as threads
// come free; a thread with no seam left lends itself to the solves still
// going, which then sweep on two threads (threads::Lenders).  Each solve
// writes into its own SeamRecord; the calling thread shows
// the progress of its own seams on the run's display, and of the others while
// it waits, and then tells every record in seam order.  When a solve fails,
// the solves of later seams are stopped and the records up to the failed one
// are told before its error is thrown, as one thread would have left them;
// when the user stops the run, every solve is stopped.  False (nothing done)
// when the records cannot be made.
bool RunDriver::SolveSeamsBeside(int step, int level, bool pass)
{
    BesideSolves b(m.m_numSeams);
    if (!b.Open()) return false;
    m.m_currentStep = step;
    m.m_currentLevel = level;
    const int parts = std::min(b.S, m.m_threads > 0 ? m.m_threads : tavisk::threads::HardwareThreads());
    tavisk::threads::SharedTeam().Run(parts, [&](int part) {
        SolveSeamsOfPart(b, part, step, level, pass);
        if (part == 0) ShowSeamsBeside(b);
        else b.lenders.LendUntilClosed();
    });
    TellSeamsBeside(b, step, level, pass);
    return true;
}

// One thread's share of the solves at once: the next unsolved seam until
// none is left.  The calling thread (part 0) shows its seams on the run's
// display, where the user may stop the run.
void RunDriver::SolveSeamsOfPart(BesideSolves& b, int part, int step, int level, bool pass)
{
    for (int s; (s = b.next.fetch_add(1)) <= b.S;) {
        SeamRecord& r = b.Record(s);
        ProgressDisplay* display = part == 0 ? m.m_pDlg : &b.Display(s);
        const SeamSolve::Beside beside{display, &r, &r.counts, 1, &b.lenders};
        const SeamChannel c{r.Report(), &beside};
        const std::size_t at = static_cast<std::size_t>(s);
        try {
            // A seam after a failed one is not solved at all (its record is
            // never told).
            if (b.stopBefore.load() < s) throw std::runtime_error("not started");
            b.sweeps[at] = SolveSeamOfPass(c, step, s, level, pass);
        } catch (const FatalError& e) {
            b.failed[at] = std::current_exception();
            if (part == 0 && IsInterruption(e)) {
                b.userStop = std::current_exception();
                b.StopAfter(0);
            } else {
                b.StopAfter(s);
            }
        } catch (...) {
            b.failed[at] = std::current_exception();
            b.StopAfter(s);
        }
        b.Ended();
    }
}

// On the calling thread once its own solves have ended: lends itself to the
// solves still going and shows a running seam's sweeps between the runs it
// is lent for, until every solve has ended; the display may stop the run
// here too.
void RunDriver::ShowSeamsBeside(BesideSolves& b)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kEvery = std::chrono::milliseconds(100);
    for (Clock::time_point next = Clock::now() + kEvery; b.lenders.Lend(next);) {
        if (Clock::now() < next) continue;
        next = Clock::now() + kEvery;
        try {
            for (int s = 1; s <= b.S; ++s) {
                const BesideDisplay& d = b.Display(s);
                if (d.iteration.load() == 0) continue;
                m.m_pDlg->SetPrimarySeam(s);
                m.m_pDlg->SetIteration(d.iteration.load(), d.change.load());
            }
            m.m_pDlg->ShowElapsed();
        } catch (...) {
            if (!b.userStop) b.userStop = std::current_exception();
            b.StopAfter(0);
        }
    }
}

// Tells every seam's record in order; a failed seam's error (or the user's
// stop) is thrown after its record, as one thread would have.
void RunDriver::TellSeamsBeside(BesideSolves& b, int step, int level, bool pass)
{
    for (int s = 1; s <= b.S; ++s) {
        SeamRecord& r = b.Record(s);
        const bool told = r.TellTo(*m.m_pNotices, m_report);
        const long warnings = r.counts.m_es1aCount;
        m.m_es1aCount += warnings;
        const std::exception_ptr error = b.failed[static_cast<std::size_t>(s)];
        if (error) {
            m.m_currentSeam = s;
            m.m_pNotices->SolveFinished(step, s, level, -1, warnings);
            std::rethrow_exception(b.userStop ? b.userStop : error);
        }
        if (!told)
            throw FatalError(Format("The notices of the solve of seam %i could not be kept in a temporary file "
                                    "(is the disk full?).\n",
                                    s),
                             1);
        const int n = b.sweeps[static_cast<std::size_t>(s)];
        m.m_pNotices->SolveFinished(step, s, level, n, warnings);
        if (pass && n > maxPassIterations) maxPassIterations = n;
    }
    m.m_currentSeam = b.S;
    if (b.userStop) std::rethrow_exception(b.userStop);
}

// Interseam and mirror-image stresses from the block-averaged convergences
// of every seam at level k.
void RunDriver::StressUpdate(int step, int k)
{
    const int S = m.m_numSeams, NX = m.m_numX, NY = m.m_numY;
    const int b = kLevelTable[k];
    m.m_blockWidth = b * m.m_elementWidth;
    m.m_numXBlocks = NX / b;
    m.m_numYBlocks = NY / b;

    for (int s = 1; s <= S; ++s) {
        for (int x = 1; x <= NX; ++x) {
            for (int y = 1; y <= NY; ++y) {
                m.m_mirrorStress[s][x][y] = 0.0;
                m.m_interseamStress[s][x][y] = 0.0;
            }
        }
    }

    for (int i = 1; i <= S; ++i) {
        m.m_pDlg->SetPrimarySeam(i);
        BlockAverage(m.m_disp[i], NX, NY, m.m_blockDisp, m.m_numXBlocks, m.m_numYBlocks, b, m.m_threads);
        for (int j = 1; j <= S; ++j) {
            if (j == i) continue;
            const std::string text = StatusText("Calculating Multi-Seam Stresses, Seam %i -> %i", i, j);
            Print(m_report,
                  "Calculating Interseam Stresses - Step %i, Seam %i on Seam %i, Level %i\n\n",
                  step, i, j, k);
            m.m_pDlg->SetPhaseText(text);
            m.m_pDlg->SetSecondarySeam(j);
            Timed([&] { Project(i, j, false); });
            m.m_profile[i].m_interseamSeconds[k] += m_phaseSeconds;
            Print(m_report,
                  "Interseam Stress Calculation - Step %i, Seam %i on Seam %i, Level %i took %i secs.\n\n",
                  step, i, j, k, Secs(m_phaseSeconds));
        }
        if (m.m_surfaceEffects == 1) {
            m.m_pDlg->SetPhaseText("Calculating Surface Effect Stresses");
            for (int j = 1; j <= S; ++j) {
                m.m_pDlg->SetPhaseText("Calculating Mirror-Image Stresses");
                const std::string text = StatusText("Calculating Mirror-Image Stresses, %i -> %i", i, j);
                Print(m_report,
                      "Calculating Mirror-Image Stresses - Step %i, Seam %i on Seam %i, Level %i\n\n",
                      step, i, j, k);
                m.m_pDlg->SetPhaseText(text);
                m.m_pDlg->SetSecondarySeam(j);
                Timed([&] { Project(i, j, true); });
                m.m_profile[i].m_surfaceSeconds[k] += m_phaseSeconds;
                Print(m_report,
                      "Mirror Stress Calculation - Step %i, Seam %i on Seam %i, Level %i took %i secs.\n\n",
                      step, i, j, k, Secs(m_phaseSeconds));
            }
        }
    }
}

// The stress of seam i's block-averaged convergences on seam j at level k:
// the interseam stress, or with mirror the stress of i's image about the
// ground surface.
void RunDriver::Project(int i, int j, bool mirror)
{
    using tavisk::projection::Grid;
    const Grid src{m.m_blockDisp, m.m_numXBlocks, m.m_numYBlocks, m.m_blockWidth, m.m_seamX[i], m.m_seamY[i]};
    double** dst = mirror ? m.m_mirrorStress[j] : m.m_interseamStress[j];
    const double h = mirror ? m.m_seamZ[i] + m.m_seamZ[j] : m.m_seamZ[i] - m.m_seamZ[j];
    const Grid target{dst, m.m_numX, m.m_numY, m.m_elementWidth, m.m_seamX[j], m.m_seamY[j]};
    m_kernels.InterseamStress(m, m, *m.m_pDlg, src, target, h, mirror);
}

// One pass at level k: the stress update when it applies, then one SOR solve
// of every seam, averaging a seam whose largest change has changed sign.
void RunDriver::Pass(int step, int k)
{
    const int S = m.m_numSeams;
    if (maxPassIterations > 1 && (S >= 2 || m.m_surfaceEffects == 1)) StressUpdate(step, k);
    SolveSeams(step, k, true);
}

void RunDriver::Step(int step)
{
    const int S = m.m_numSeams;
    m.m_pDlg->SetStep(step);
    ReadCodes(m, m, m, m, m.m_prevCodes, m.m_codes, step, m_report);
    for (SeamSweeps& kept : m_sweeps) kept.CodesChanged();

    // Each step's profile tables show the work of that step alone; the run
    // totals collect every step once as the tables are printed.
    for (int s = 1; s <= S; ++s) m.m_profile[s].Clear();

    int level = 3;
    m.m_pDlg->BeginSeamDisplay();
    m.m_pDlg->SetDetailLevel(3);

    // Initial solve of every seam, from the previous step's convergences.
    SolveSeams(step, 3, false);

    // Level loop: a level is repeated while its latest pass needed more SOR
    // iterations than the level's limit; then the next finer level follows.
    int passesAtLevel = 0;
    for (;;) {
        Pass(step, level);
        ++passesAtLevel;
        const int limit = kLevelTable[level + 4];
        if (maxPassIterations > limit) {
            // A level whose passes keep needing more SOR iterations than its
            // limit is given up (m_maxPassesPerLevel, 1000), so that a run
            // that does not settle ends.
            if (passesAtLevel >= m.m_maxPassesPerLevel)
                throw FatalError(Format("The seams did not settle in Step %i at Detail Level %i: after %i passes "
                                        "the latest still needed %i SOR iterations, more than the level's limit "
                                        "of %i. The run was stopped.\n",
                                        step, level, passesAtLevel, maxPassIterations, limit),
                                 1);
            continue;
        }
        if (level == 0) break;
        --level;
        maxPassIterations = kLevelTable[level + 4] + 1;
        m.m_pDlg->SetDetailLevel(level);
        passesAtLevel = 0;
    }

    // The solves' kept buffers are not needed again before the next step,
    // and the phases that follow use the most memory of a step.
    for (SeamSweeps& kept : m_sweeps) kept.Release();
    EvaluationPhases(step, level);

    PrintProfile(m, m, step, m_report);
    PrintElementStress(m, step);
}

const RunDriver::EvaluationPhase RunDriver::kEvaluationPhases[5] = {
    {[](const CModelDat& m) { return m.SafetyFactorsOn(); }, &RunDriver::SafetyFactorPhase},
    {[](const CModelDat& m) { return m.EnergyOn(); }, &RunDriver::EnergyPhase},
    {[](const CModelDat& m) { return m.RemoteStrainsOn(); }, &RunDriver::RemoteStrainPhase},
    {[](const CModelDat& m) { return m.RoofStressOn(); }, &RunDriver::RoofStressPhase},
    {[](const CModelDat& m) { return m.m_numOffSeamPlanes >= 1; }, &RunDriver::OffSeamPhase},
};

void RunDriver::EvaluationPhases(int step, int level)
{
    for (const EvaluationPhase& phase : kEvaluationPhases)
        if (phase.on(m)) (this->*phase.run)(step, level);
}

// Element and pillar safety factors of every seam.  The pillar list lives
// only inside one seam's phase: it is deleted however the phase ends.
void RunDriver::SafetyFactorPhase(int, int)
{
    struct PillarListGuard {
        CModelDat& m;
        ~PillarListGuard() { DeletePillars(m); }
    };
    ProgressDisplay& dlg = *m.m_pDlg;
    for (int s = 1; s <= m.m_numSeams; ++s) {
        dlg.SetPhaseText(StatusText("Calculating Safety Factors for Seam %i", s));
        dlg.SetPrimarySeam(s);
        dlg.SetSecondarySeam(0);
        Print(m_report, "Calculating Safety Factors for Seam %i\n\n", s);
        Timed([&] {
            PillarListGuard pillars{m};
            FindPillars(m, m, m, *m.m_pNotices, s);
            ElementSafetyFactors(m, m, *m.m_pNotices, m.m_disp, m.m_codes, m.m_seamThickness, m.m_elemStrainSF, s,
                                 m.m_threads);
            PillarSafetyFactors(m, m, m, m, m, *m.m_pNotices, m.m_pillarStressSF, m.m_pillarStrainSF, s);
        });
        Print(m_report, "Safety Factor Calculation for Seam %i took %i secs.\n\n", s, Secs(m_phaseSeconds));
    }
}

void RunDriver::EnergyPhase(int step, int)
{
    ProgressDisplay& dlg = *m.m_pDlg;
    for (int s = 1; s <= m.m_numSeams; ++s) {
        dlg.SetPhaseText(StatusText("Calculating Energy Values for Seam %i", s));
        dlg.SetPrimarySeam(s);
        dlg.SetSecondarySeam(0);
        Print(m_report, "Calculating Energy Values for Seam %i\n\n", s);
        Timed([&] { CalcEnergy(m, m, m, m, m, *m.m_pNotices, step, s); });
        Print(m_report, "Energy Calculation for Seam %i took %i secs.\n\n", s, Secs(m_phaseSeconds));
    }
}

// The displacement that seam i (or its image about the ground surface)
// induces at seam j, added to j's remote displacements.
void RunDriver::RemoteDisplacementsOf(int i, int j, bool mirror)
{
    using tavisk::projection::Grid;
    const double e = m.m_elementWidth;
    const Grid src{m.m_disp[i], m.m_numX, m.m_numY, e, m.m_seamX[i], m.m_seamY[i]};
    const Grid dst{m.m_remoteDisp[j], m.m_numX, m.m_numY, e, m.m_seamX[j], m.m_seamY[j]};
    const double h = mirror ? -(m.m_seamZ[i] + m.m_seamZ[j]) : m.m_seamZ[i] - m.m_seamZ[j];
    m_kernels.RemoteDisplacements(m, m, *m.m_pDlg, *m.m_pNotices, src, dst, h, mirror);
}

// Remote displacements of every seam from every other seam (and from the
// images with surface effects), then their slopes and strains.
void RunDriver::RemoteStrainPhase(int step, int level)
{
    const int S = m.m_numSeams, NX = m.m_numX, NY = m.m_numY;
    ProgressDisplay& dlg = *m.m_pDlg;
    for (int s = 1; s <= S; ++s)
        for (DCube* g : {&m.m_remoteDisp, &m.m_remoteSlopeX, &m.m_remoteSlopeY, &m.m_remoteStrainX,
                         &m.m_remoteStrainY})
            g->FillPlane(s, 0.0);
    for (int i = 1; i <= S; ++i) {
        dlg.SetPrimarySeam(i);
        for (int j = 1; j <= S; ++j) {
            if (j == i) continue;
            dlg.SetPhaseText(StatusText("Calculating Remote Displacements, %i -> %i", i, j));
            dlg.SetSecondarySeam(j);
            Print(m_report,
                  "Calculating Remote Displacements - Step %i, Seam %i on Seam %i, Level %i\n\n",
                  step, i, j, level);
            Timed([&] { RemoteDisplacementsOf(i, j, false); });
            m.m_profile[i].m_interseamSeconds[level] += m_phaseSeconds;
            Print(m_report,
                  "Interseam Displacement Calculation - Step %i, Seam %i on Seam %i, Level %i took %li secs.\n\n",
                  step, i, j, level, static_cast<long>(m_phaseSeconds));
        }
    }
    if (m.SurfaceEffectsOn()) {
        for (int i = 1; i <= S; ++i) {
            for (int j = 1; j <= S; ++j) {
                dlg.SetPhaseText(StatusText("Calculating MI Remote Displacements, %i -> %i", i, j));
                dlg.SetSecondarySeam(j);
                Print(m_report,
                      "Calculating Mirror-Image Remote Displacements - Step %i, Seam %i on Seam %i, Level %i\n\n",
                      step, i, j, level);
                Timed([&] { RemoteDisplacementsOf(i, j, true); });
                m.m_profile[i].m_surfaceSeconds[level] += m_phaseSeconds;
                Print(m_report, "MI Remote Displacement Calculation - Step %i, Seam %i on Seam %i, Level %i took %i "
                      "secs.\n\n",
                      step, i, j, level, Secs(m_phaseSeconds));
            }
        }
    }
    for (int s = 1; s <= S; ++s)
        RemoteStrains(m, NX, NY, m.m_remoteDisp[s], m.m_elementWidth, m.m_remoteSlopeX[s], m.m_remoteSlopeY[s],
                      m.m_remoteStrainX[s], m.m_remoteStrainY[s], m.m_threads);
}

void RunDriver::RoofStressPhase(int, int)
{
    ProgressDisplay& dlg = *m.m_pDlg;
    for (int s = 1; s <= m.m_numSeams; ++s) {
        dlg.SetPhaseText(StatusText("Calculating Roof Stresses for Seam %i", s));
        dlg.SetPrimarySeam(s);
        dlg.SetSecondarySeam(0);
        Print(m_report, "Calculating Roof Stresses for Seam %i\n\n", s);
        Timed([&] { RoofStresses(m, m, m, m, s, m.m_threads); });
        Print(m_report, "Roof Stress Calculations for Seam %i took %i secs.\n\n", s, Secs(m_phaseSeconds));
    }
}

void RunDriver::OffSeamPhase(int step, int)
{
    ProgressDisplay& dlg = *m.m_pDlg;
    dlg.BeginProjectionDisplay();
    dlg.ShowDisplacementProjection();
    Timed([&] { OffSeamDisplacements(m, m_kernels, step); });
    Print(m_report, "Time for Off-Seam Disp. Calc. for Step %i was %i secs.\n\n", step, Secs(m_phaseSeconds));
    dlg.ShowStressProjection();
    m.m_profile[0].m_offSeamSeconds += m_phaseSeconds;
}

// Where the run was when an error stopped it, for the message and the report.
std::string RunLocation(const CModelDat& m)
{
    if (m.m_currentStep == 0) return "before the first step";
    std::string text = Format("in step %i", m.m_currentStep);
    if (m.m_currentSeam > 0) text += Format(", seam %i, detail level %i", m.m_currentSeam, m.m_currentLevel);
    return text;
}

// The error that stopped the run, with where it happened; its first line
// (and so its tag) is kept as it was.
FatalError Located(const FatalError& e, const CModelDat& m)
{
    std::string message = e.Message();
    if (!message.empty() && message.back() != '\n') message += '\n';
    message += "The run was stopped " + RunLocation(m) + ".\n";
    return FatalError(message, e.Status(), e.Detail(), false);
}

// Appends the error to the report, so the report never just stops.
void AppendErrorToReport(const std::string& path, const FatalError& e, bool interrupted = false)
{
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (f == nullptr) return; // the error itself is on the console; nothing more can be done
    std::fprintf(f, "\n%s\n\n%s", interrupted ? "RUN INTERRUPTED" : "RUN STOPPED BY AN ERROR",
                 e.Message().c_str());
    if (!e.Detail().empty()) std::fprintf(f, "%s", e.Detail().c_str());
    std::fprintf(f, "\n");
    std::fclose(f);
}

// The error for memory that ran out during the run.
FatalError OutOfMemory(const CModelDat& m)
{
    return FatalError(Format("Not enough memory to run the model %s (%i seam(s) of %i x %i elements) - RM5\n",
                             m.m_inputPath.c_str(), m.m_numSeams, m.m_numX, m.m_numY),
                      1);
}

// The note of result files that could not be written, for the report and the
// error that ends the run.
std::string NotWrittenText(const CModelDat& m)
{
    std::string names;
    for (const std::string& name : m.m_filesNotWritten) names += (names.empty() ? "" : ", ") + name;
    return Format("The run went to its end, but %i result file(s) could not be written completely: %s. They do "
                  "not hold this run's results - RM3\n",
                  static_cast<int>(m.m_filesNotWritten.size()), names.c_str());
}

} // namespace

void RunModel(CModelDat& model, const SeamKernels& kernels)
{
    // A run consumes the material-code grid of the read before it (FreeData
    // releases it); a second run needs the input file read again.
    if (!model.m_codes.Held())
        throw FatalError("The model holds no material codes: read the input file again before running it.\n", 1);
    if (model.m_numSteps == 0)
        throw FatalError("The model has no mining steps (the number of steps on the control line is 0): there is "
                         "nothing to run and no result file is written - RM2\n",
                         1);
    ProgressDisplay& dlg = *model.m_pDlg;
    dlg.StartRunClock();
    model.m_currentStep = model.m_currentSeam = model.m_currentLevel = 0;
    model.m_filesNotWritten.clear();

    // Whatever ends the run early, the run grids go with it.
    RunGridsGuard grids(model);
    RunRecordKeeper record(model);
    try {
        dlg.SetPhaseText("Initializing Data");
        model.InitializeData();
        dlg.ShowElapsed();

        ReportFile report(model.m_outputPath);
        if (report.get() == nullptr) throw FatalError("Error in Opening Output File - M1\n", 1);

        RunDriver driver(model, kernels, report.get());
        if (model.TopoOn()) {
            driver.TopographicPhase();
            record.RefreshDependencies();
        }
        for (int step = 1; step <= model.m_numSteps; ++step) {
            driver.Step(step);
            report.CheckWrites();
            record.StepComplete(step);
            model.m_pNotices->StepComplete(model, step);
        }

        PrintFinalProfile(model, model, model, report.get());
        const std::int64_t total = NowSeconds() - dlg.m_runStartTime;
        dlg.SetElapsedTime(total);
        std::fprintf(report.get(), "Total program running time was %i secs\n\n", Secs(total));
        if (!model.m_filesNotWritten.empty()) std::fputs(NotWrittenText(model).c_str(), report.get());
        report.Close();
    } catch (const FatalError& e) {
        if (e.IsQuit()) {
            record.Interrupted();
            throw;
        }
        FatalError located = Located(e, model);
        if (IsInterruption(e)) {
            const int k = record.Record().stepsComplete;
            located = FatalError(located.Message() +
                                     (k == 0 ? std::string("No step was complete.\n")
                                             : Format("Steps 1 to %i of %i are complete: their results can still be "
                                                      "drawn and exported, marked as an interrupted run's.\n",
                                                      k, model.m_numSteps)),
                                 located.Status());
            AppendErrorToReport(model.m_outputPath, located, true);
            record.Interrupted();
            throw RunInterrupted(located.Message(), located.Status());
        }
        AppendErrorToReport(model.m_outputPath, located);
        record.Failed(e.Message());
        throw located;
    } catch (const std::bad_alloc&) {
        // Memory ran out inside a step (a grid of the evaluation, a
        // projection's work space): the model is named, the record says
        // "failed", and the message replaces the bare bad_alloc.
        const FatalError located = Located(OutOfMemory(model), model);
        AppendErrorToReport(model.m_outputPath, located);
        record.Failed(located.Message());
        throw located;
    }
    record.Complete();
    dlg.EndRunDisplay();
    if (model.m_filesNotWritten.empty()) dlg.SetPhaseText("Finished");
    grids.Disarm();
    model.FreeData();
    if (!model.m_filesNotWritten.empty()) throw FatalError(NotWrittenText(model), 1);
}
