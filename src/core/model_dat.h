// CModelDat: the model object.
//
// Holds everything that belongs to one model: the names of the files derived
// from the input file, the data read from it, the constants derived from them,
// the material codes of the step being solved, every working and result grid
// of a run, the unit labels and factors, the result headers and the profile
// counters.  It is plain data grouped into parts (below); the calculations
// are free functions of the layer they belong to (input/, solver/, grids/,
// evaluation/, reports/, run/), each taking the parts it reads, so that they
// can be tested and tuned on their own.  Only the lifecycle of the run grids
// and the two notice helpers are members.
//
// Notation: S = m_numSeams, NX = m_numX, NY = m_numY, P = m_numOffSeamPlanes,
// ONX = m_offSeamNumX, ONY = m_offSeamNumY.  Grids are one-based: a seam grid
// is [seam 1..S][x 1..NX][y 1..NY]; the convergence grids m_disp and m_oldDisp
// carry a ghost border, [1..S][0..NX+1][0..NY+1].
//
// Lifetimes: m_codes lives from a successful ReadInput to the FreeData of the
// next run (or the next ReadInput); the run grids, m_prevCodes and the pillar
// grid from InitializeData to FreeData of one run; the topographic grids only
// inside the topographic phase; the pillar list only inside the safety-factor
// phase of one seam.  Every array is released exactly once (owned_array.h).
//
// Errors: operations that must stop the program throw FatalError (message,
// exit status); messages the user must see while work goes on go to
// m_pNotices->MessageBox; console text goes to m_pNotices->StandardOutput;
// progress goes to m_pDlg.
#pragma once

#include "core/fatal_error.h"
#include "core/owned_array.h"
#include "core/notices.h"
#include "core/progress_display.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Pillar;

inline constexpr int kMaxSeams = 10;
inline constexpr int kMaxMaterials = 52;
inline constexpr int kMaxSteps = 200;
inline constexpr int kMinedOutCode = 53;   // integer code of '1'
inline constexpr int kInvalidZeroCode = 52; // integer code of '0'

// Loops, SOR iterations and whole seconds per detail level 0..3.  Record 0 of
// CModelDat::m_profile holds the run totals, record s those of seam s.
struct ProfileCounters {
    std::int64_t m_topoSeconds = 0;    // run totals only
    std::int64_t m_offSeamSeconds = 0; // run totals only
    int m_loops[4] = {0, 0, 0, 0};
    int m_iterations[4] = {0, 0, 0, 0};
    std::int64_t m_sorSeconds[4] = {0, 0, 0, 0};
    std::int64_t m_surfaceSeconds[4] = {0, 0, 0, 0};
    std::int64_t m_interseamSeconds[4] = {0, 0, 0, 0};

    void Clear() { *this = ProfileCounters{}; }
};

// ---- The parts of a model -------------------------------------------------------
// Each part is plain data that one group of operations reads.  CModelDat is the
// sum of its parts (it derives from each), so code that holds the whole model
// reads a field by its usual name, and a kernel takes by const reference only
// the parts it needs: its signature shows what it reads.  Integer switches
// keep the value that was read (the echo prints it); the accessors say "on".

// The input file and the names derived from it.
struct ModelFiles {
    std::string m_inputPath;      // full path of the .inp file
    std::string m_folder;         // folder of the input file, ending in '/'
    std::string m_fileName;       // input file name with its extension
    std::string m_fileTitle;      // input file name without folder and extension
    std::string m_outputPath;     // the report, folder + title + ".out"
    std::string m_topoInputPath;  // folder + title + ".top"
    std::string m_topoStressPath; // folder + title + ".tpo"
    std::string m_resultPath;     // result file being written, ".f" + seam
    std::string m_offSeamPath;    // off-seam file being written, ".of" + plane
    std::string m_title;          // first line of the input file with its line end (<= 100 chars)

    // Sets the file-name fields from the path of an input file: the folder
    // (ending in '/'), the name and the title (name without extension).
    void SetInputPath(const std::string& path);
};

// The layered overburden.
struct RockMass {
    double m_poissonsRatio = 0;
    double m_elasticModulus = 0;
    double m_layerThickness = 0;
    double m_stressGradient = 0;
    double m_layerFactor = 0; // lambda, single-precision rounded (InitializeData)
};

// The seam materials, index k = 0..51 (code letters A..Z, a..z).
struct MaterialTable {
    int m_numMaterials = 0;
    int m_hasCoalSetLines = 0;
    int m_numCoalSets = 0;
    int m_materialType[kMaxMaterials] = {};
    double m_materialProps[kMaxMaterials][5] = {};
    // Set by the reader: bit k of m_materialsUsed[s] is set when material k
    // appears in the codes of seam s in any step.
    std::uint64_t m_materialsUsed[kMaxSeams + 1] = {};
};

// The element grid every seam shares, and its edges.
struct ElementGrid {
    double m_elementWidth = 0;
    int m_numX = 0;
    int m_numY = 0;
    int m_bcNorth = 0, m_bcEast = 0, m_bcSouth = 0, m_bcWest = 0; // 1: symmetry edge
    // The largest code grid the reader accepts, NX x NY x S elements (and the
    // largest off-seam grid, P x ONX x ONY blocks): beyond it a run would need
    // more memory than an engineering workstation has.
    static constexpr long long kMaxGridElements = 25000000;
};

// The seams, slot s = 1..S.
struct SeamSet {
    int m_numSeams = 0;
    double m_seamX[kMaxSeams + 1] = {};
    double m_seamY[kMaxSeams + 1] = {};
    double m_seamZ[kMaxSeams + 1] = {};
    double m_seamThickness[kMaxSeams + 1] = {};
};

// Iteration control and the steps to run.
struct RunControl {
    double m_relaxFactor = 0;
    double m_convergence = 0;
    int m_maxIterations = 0;
    int m_startStep = 0;
    int m_numSteps = 0;
    // Passes at one detail level after which a run that still needs more SOR
    // iterations than the level's limit is stopped (a run must end).
    int m_maxPassesPerLevel = 1000;
    // Threads the kernels may use (0: every hardware thread).  Results and
    // reports are the same for every count.
    int m_threads = 0;
};

// The optional phases, as read (1 is on).
struct ModelOptions {
    int m_surfaceEffects = 0;
    int m_calcTopo = 0;
    int m_calcSafetyFactors = 0;
    int m_calcRemoteStrains = 0;
    int m_calcEnergy = 0;
    int m_includeFault = 0;
    int m_calcRoofStress = 0;

    bool SurfaceEffectsOn() const { return m_surfaceEffects == 1; }
    bool TopoOn() const { return m_calcTopo == 1; }
    bool SafetyFactorsOn() const { return m_calcSafetyFactors == 1; }
    bool RemoteStrainsOn() const { return m_calcRemoteStrains == 1; }
    bool EnergyOn() const { return m_calcEnergy == 1; }
    bool FaultOn() const { return m_includeFault == 1; }
    bool RoofStressOn() const { return m_calcRoofStress == 1; }
};

// The horizontal off-seam planes and their block grid.
struct OffSeamGrid {
    int m_numOffSeamPlanes = 0;
    int m_offSeamNumBlocks = 0;
    double m_offSeamBlockWidth = 0;
    int m_offSeamNumX = 0, m_offSeamNumY = 0;
    double m_offSeamX = 0, m_offSeamY = 0;
    // Z of plane p at slot p = 1..P (slot 0 unused).  The off-seam line gives
    // plane 1 as its value 6 and planes 2, 3, ... as values 7, 8, ...
    std::vector<double> m_offSeamZ;
};

// The fault rectangle (grid columns and rows, inclusive).
struct FaultLine {
    int m_faultParallelY = 0;
    int m_faultXFirst = 0, m_faultXLast = 0;
    int m_faultYFirst = 0, m_faultYLast = 0;
};

// The topographic grid (topographic phase only).
struct TopoGrid {
    double m_topoX = 0, m_topoY = 0;
    double m_topoDatum = 0;
    double m_topoBlockWidth = 0;
    int m_topoNumValues = 0, m_topoNumX = 0, m_topoNumY = 0;
    DMatrix m_topoDisp; // [0..ONX+1][0..ONY+1] of the topographic grid
    DMatrix m_topoLoad; // [1..m_topoNumX][1..m_topoNumY]
    std::string m_topoHeader;     // working texts for the .tpo header lines
    std::string m_topoUnitsHeader;
};

// The unit system and the result files' unit labels, factors and headers.
struct ResultUnits {
    int m_unitSystem = 0;
    std::string m_lengthUnit, m_stressUnit, m_energyUnit;
    double m_lengthFactor = 0, m_stressFactor = 0, m_energyFactor = 0;
    std::string m_resultHeader, m_resultUnits;
};

// The material codes and every working and result grid of a run.
struct RunGrids {
    CCube m_codes;     // [1..S][1..NX][1..NY], the step being solved
    CCube m_prevCodes; // previous step (energy on and more than one step)
    DCube m_disp;    // [1..S][0..NX+1][0..NY+1] convergence
    DCube m_oldDisp; // same shape, saved before a level solve
    DMatrix m_blockDisp; // [1..NX][1..NY] block-averaged convergence of the source seam
    DCube m_seamStress, m_overburdenGrid, m_mirrorStress, m_interseamStress;
    DCube m_remoteDisp, m_remoteSlopeX, m_remoteSlopeY, m_remoteStrainX, m_remoteStrainY;
    DCube m_elemStrainSF, m_pillarStrainSF, m_pillarStressSF;
    OwnedMatrix<Pillar*> m_pillarGrid; // [1..NX][1..NY]
    DCube m_inputEnergy, m_storedEnergy, m_dissipatedEnergy;
    DCube m_storedReleased, m_kineticReleased, m_totalReleased;
    DCube m_prevStoredEnergy, m_prevDissipatedEnergy, m_prevDisp, m_prevSeamStress;
    DCube m_roofStressX, m_roofStressY, m_roofTension, m_roofCompression, m_roofStressMax;
    DCube m_offSeamDisp, m_offSeamSlopeX, m_offSeamSlopeY, m_offSeamStrainX, m_offSeamStrainY; // [1..P][1..ONX][1..ONY]
};

// Where a run is and what it has counted.
struct RunState {
    // Current detail level.
    int m_numXBlocks = 0, m_numYBlocks = 0;
    double m_blockWidth = 0;
    double m_overburdenStress = 0;
    double m_sorMaxChange[kMaxSeams + 1][2] = {};
    // The pillar list of the seam whose safety factors are being calculated:
    // the safety-factor phase builds it and deletes it (DeletePillars) before
    // it returns or unwinds.  Core does not know what a pillar is, so the
    // evaluation layer registers its release when it builds a list
    // (m_releasePillars), and a list still held when the model goes away is
    // released through it.
    Pillar* m_firstPillar = nullptr;
    Pillar* m_lastPillar = nullptr;
    void (*m_releasePillars)(RunState&) = nullptr;
    ProfileCounters m_profile[kMaxSeams + 1];
    // Where the run is, for messages that must name it (set by RunModel).
    int m_currentStep = 0;
    int m_currentSeam = 0;
    int m_currentLevel = 0;
    // Roof-floor contact warnings (ES1a) written since the run started.
    long m_es1aCount = 0;
    // Result files (names in the model's folder) that could not be written
    // completely in some step of this run: their content is not the run's.
    std::vector<std::string> m_filesNotWritten;

    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;
    ~RunState()
    {
        if (m_releasePillars != nullptr) m_releasePillars(*this);
    }
};

class CModelDat : public ModelFiles,
                  public RockMass,
                  public MaterialTable,
                  public ElementGrid,
                  public SeamSet,
                  public RunControl,
                  public ModelOptions,
                  public OffSeamGrid,
                  public FaultLine,
                  public TopoGrid,
                  public ResultUnits,
                  public RunGrids,
                  public RunState {
public:
    CModelDat();
    CModelDat(const CModelDat&) = delete;
    CModelDat& operator=(const CModelDat&) = delete;

    ProgressDisplay* m_pDlg = nullptr; // receives progress; never null during a run
    Notices* m_pNotices = nullptr;     // message boxes and console text; never null

    // ---- Lifecycle (core/model_dat.cpp) ------------------------------------------------------
    int InitializeData();
    void FreeData();
    bool RunGridsHeld() const { return m_disp.Held(); }

    // The input operations (ReadInput, SetupUnits, step code files, PrintInput,
    // the relaxation warnings) are free functions in the headers of input/.

    // ---- Seam solver (solver/) -------------------------------------------------------------
    // The element stresses (solver/element_stress.h), the safety factors, pillars,
    // energies and roof stresses (evaluation/*.h) are free functions of their layer.

    // ---- Helpers for the operations above --------------------------------------------------------------
    // Console text (standard output) and a message box, through m_pNotices.
    void Console(const std::string& text) const;
    void ShowMessage(const std::string& text) const;

private:
    StreamNotices m_defaultNotices;
};

// printf into a std::string (the engine builds every formatted text this way).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
