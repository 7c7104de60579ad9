// WriteInput against the reader: a written file reads back to the same input
// fields bit for bit (bundled examples and seeded random models over every
// option combination), a rewritten example runs to the same result files, and
// the models that cannot be written are refused before anything is written.
#include "core/valid_ranges.h"
#include "input/model_text.h"
#include "input/write_input.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

// Comparing the bits tells -0 from 0, which compare equal as doubles, and admits no rounding in
// the last digit.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every field the input file sets, and the materials each seam uses, compared
// bit for bit; fields of lines the file leaves out (off-seam, fault) only
// when the line is present.
void ExpectSameInput(const CModelDat& a, const CModelDat& b)
{
// The macros take a field name, so one word selects the field in both models and also labels the
// failure. SAME_INT works for anything with ==, the title included; doubles go through SAME_REAL.
#define SAME_INT(f) EXPECT_EQ(a.f, b.f) << #f
#define SAME_REAL(f) EXPECT_EQ(Bits(a.f), Bits(b.f)) << #f << ": " << a.f << " vs " << b.f
    SAME_INT(m_title);
    SAME_REAL(m_poissonsRatio); SAME_REAL(m_elasticModulus); SAME_REAL(m_layerThickness);
    SAME_INT(m_numSeams); SAME_INT(m_unitSystem); SAME_INT(m_hasCoalSetLines);
    SAME_INT(m_numMaterials); SAME_INT(m_numCoalSets);
    // A wrong count does not stop the function, so the limit keeps the loop inside the arrays.
    // Materials count from 0 here, while seams and off-seam planes count from 1.
    for (int k = 0; k < a.m_numMaterials && k < kMaxMaterials; ++k) {
        SCOPED_TRACE("material " + std::to_string(k + 1));
        SAME_INT(m_materialType[k]);
        for (int v = 0; v < 5; ++v) SAME_REAL(m_materialProps[k][v]);
    }
    SAME_REAL(m_elementWidth); SAME_INT(m_numX); SAME_INT(m_numY); SAME_REAL(m_stressGradient);
    for (int s = 1; s <= a.m_numSeams && s <= kMaxSeams; ++s) {
        SCOPED_TRACE("seam " + std::to_string(s));
        SAME_REAL(m_seamX[s]); SAME_REAL(m_seamY[s]); SAME_REAL(m_seamZ[s]); SAME_REAL(m_seamThickness[s]);
        // This mask is not a value in the file: it follows from the codes, with bit k set when the
        // seam uses material k.
        SAME_INT(m_materialsUsed[s]);
    }
    SAME_REAL(m_relaxFactor); SAME_REAL(m_convergence);
    SAME_INT(m_maxIterations); SAME_INT(m_startStep); SAME_INT(m_numSteps);
    SAME_INT(m_surfaceEffects); SAME_INT(m_numOffSeamPlanes); SAME_INT(m_calcTopo); SAME_INT(m_calcSafetyFactors);
    SAME_INT(m_calcRemoteStrains); SAME_INT(m_calcEnergy); SAME_INT(m_includeFault); SAME_INT(m_calcRoofStress);
    SAME_INT(m_bcNorth); SAME_INT(m_bcEast); SAME_INT(m_bcSouth); SAME_INT(m_bcWest);
    if (a.m_numOffSeamPlanes > 0) {
        SAME_INT(m_offSeamNumBlocks); SAME_REAL(m_offSeamBlockWidth); SAME_INT(m_offSeamNumX);
        SAME_INT(m_offSeamNumY); SAME_REAL(m_offSeamX); SAME_REAL(m_offSeamY);
        // at() throws when the other model has too few elevations, so a short list fails the test
        // instead of being read past its end. Element 0 is unused.
        for (int p = 1; p <= a.m_numOffSeamPlanes; ++p) SAME_REAL(m_offSeamZ.at(static_cast<std::size_t>(p)));
    }
    if (a.m_includeFault == 1) {
        SAME_INT(m_faultParallelY); SAME_INT(m_faultXFirst); SAME_INT(m_faultXLast);
        SAME_INT(m_faultYFirst); SAME_INT(m_faultYLast);
    }
#undef SAME_INT
#undef SAME_REAL
}

// A seeded model over valid values: the seven options from the bits of
// `options`, everything else drawn from the generator, reals of any magnitude
// (with -0, subnormals and values without a short decimal form among them).
class RandomModel {
public:
    // The same seed gives the same model with the same standard library, so a failing option
    // number can be run again by itself. Each draw advances the generator, so adding or moving one
    // changes all values after it.
    explicit RandomModel(unsigned seed) : m_gen(seed) {}

    void Fill(CModelDat& m, StepCodes& codes, int options)
    {
        // The model keeps the title with its line break, as the reader stores it.
        m.m_title = RandomTitle() + "\n";
        m.m_poissonsRatio = Valid("m_poissonsRatio", 0.25); m.m_elasticModulus = Valid("m_elasticModulus", 1e9);
        m.m_layerThickness = Valid("m_layerThickness", 10);
        // A repeated entry is drawn more often: one seam has a chance of 2 in 5. Ten is the
        // largest number the writer accepts.
        m.m_numSeams = Pick({1, 1, 2, 3, 10});
        m.m_unitSystem = Int(0, 3);
        m.m_hasCoalSetLines = Pick({0, 1, 1});
        // 52 is the most that the codes can name, 26 upper case and 26 lower case letters.
        m.m_numMaterials = Pick({1, 2, 6, 30, 52});
        m.m_numCoalSets = Int(0, 3);
        for (int k = 0; k < m.m_numMaterials; ++k) {
            m.m_materialType[k] = Int(1, 6);
            // Any reals the material's law accepts (unused values any at all).
            int tries = 0;
            // An empty answer from CheckMaterial means accepted and ends the loop before tries is
            // raised. A set accepted on the 200th draw therefore leaves tries at 199, and 200
            // means that every draw was refused.
            do {
                for (double& v : m.m_materialProps[k]) v = Pick({0, 1}) ? Real() : std::fabs(Real());
            } while (!tavisk::CheckMaterial(m.m_materialType[k], m.m_materialProps[k]).empty() && ++tries < 200);
            if (tries == 200) {
                // The type changes along with the values because they fit law 2 only as a set: the
                // residual strain 0.018 must lie above the peak strain 0.0045.
                const double fallback[5] = {1350, 0.0045, 270, 0.018, 0.33};
                std::copy(fallback, fallback + 5, m.m_materialProps[k]);
                m.m_materialType[k] = 2;
            }
        }
        m.m_elementWidth = Valid("m_elementWidth", 5);
        m.m_numX = Pick({10, 20});
        m.m_numY = Pick({10, 30});
        m.m_stressGradient = Valid("m_stressGradient", 1.1);
        for (int s = 1; s <= m.m_numSeams; ++s) {
            m.m_seamX[s] = Real(); m.m_seamY[s] = Real(); m.m_seamThickness[s] = Valid("m_seamThickness", 2);
            // Seam 1 falls between -101 and -100 and seam 2 between -201 and -200, so no two seams
            // can share an elevation.
            m.m_seamZ[s] = -100.0 * s - Fraction(); // distinct, below ground, images apart
        }
        m.m_relaxFactor = Valid("m_relaxFactor", 1.5); m.m_convergence = Valid("m_convergence", 1e-6);
        // Zero steps is a valid draw and gives a file that ends without any codes.
        m.m_maxIterations = Int(1, 1 << 30); m.m_startStep = Int(-3, 300); m.m_numSteps = Int(0, 3);
        // The position in this list is the bit in options: 34 = 2 + 32 sets bits 1 and 5, the
        // topographic and the fault switch. The number of off-seam planes is drawn separately.
        int* const flags[] = {&m.m_surfaceEffects, &m.m_calcTopo, &m.m_calcSafetyFactors, &m.m_calcRemoteStrains,
                              &m.m_calcEnergy, &m.m_includeFault, &m.m_calcRoofStress};
        for (int i = 0; i < 7; ++i) *flags[i] = (options >> i & 1) ? 1 : 0;
        m.m_numOffSeamPlanes = Pick({0, 0, 1, 3});
        m.m_bcNorth = Int(0, 1); m.m_bcEast = Int(0, 1); m.m_bcSouth = Int(0, 1); m.m_bcWest = Int(0, 1);
        // These fields are filled only when the file will have a line for them, the same condition
        // under which ExpectSameInput compares them.
        if (m.m_numOffSeamPlanes > 0) {
            m.m_offSeamNumX = Int(1, 40); m.m_offSeamNumY = Int(1, 40);
            m.m_offSeamNumBlocks = m.m_offSeamNumX * m.m_offSeamNumY;
            m.m_offSeamBlockWidth = Valid("m_offSeamBlockWidth", 50); m.m_offSeamX = Real(); m.m_offSeamY = Real();
            // One element more than there are planes, because the elevations start at index 1.
            m.m_offSeamZ.assign(static_cast<std::size_t>(m.m_numOffSeamPlanes) + 1, 0.0);
            for (int p = 1; p <= m.m_numOffSeamPlanes; ++p) m.m_offSeamZ[static_cast<std::size_t>(p)] = Real();
        }
        if (m.m_includeFault == 1) {
            m.m_faultParallelY = Int(0, 1);
            m.m_faultXFirst = Int(-5, 50); m.m_faultXLast = Int(-5, 50);
            m.m_faultYFirst = Int(-5, 50); m.m_faultYLast = Int(-5, 50);
        }
        // The codes can be sized only now that steps, seams and grid are final.
        codes = StepCodes(m.m_numSteps, m.m_numSeams, m.m_numX, m.m_numY);
        // The masks are built up with |= below, so bits left from an earlier model would survive
        // without this.
        for (auto& used : m.m_materialsUsed) used = 0;
        for (int n = 1; n <= m.m_numSteps; ++n)
            for (int s = 1; s <= m.m_numSeams; ++s)
                for (int x = 1; x <= m.m_numX; ++x)
                    for (int y = 1; y <= m.m_numY; ++y) {
                        // -2 and -1 stand for the codes '0' and '1', which name no material and
                        // set no bit. From 0 on, k picks the letter in the order CodeToIndex uses:
                        // 25 is 'Z' and 26 is 'a'.
                        const int k = Int(-2, m.m_numMaterials - 1);
                        codes.At(n, s, x, y) = k == -2 ? '0' : k == -1 ? '1' : "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                               "abcdefghijklmnopqrstuvwxyz"[k];
                        // The one must be 64 bits wide: material 52 needs a shift by 51, which is
                        // undefined for a 32-bit int.
                        if (k >= 0) m.m_materialsUsed[s] |= std::uint64_t{1} << k;
                    }
    }

private:
    // A real of any form that the field's valid range accepts (the fallback
    // after many misses: ranges like (0, 2) are small targets).
    double Valid(const char* field, double fallback)
    {
        // The name must be one that has a range, since the result is dereferenced at once.
        const auto range = tavisk::RangeOfField(field);
        for (int tries = 0; tries < 200; ++tries) {
            // Half of the draws drop the sign, as many fields accept positive values only.
            const double v = Pick({0, 1}) ? Real() : std::fabs(Real());
            if (range->Contains(v)) return v;
        }
        return range->Contains(fallback * (1 + Fraction())) ? fallback * (1 + Fraction()) : fallback;
    }
    // Both ends are included, which is why Pick passes the size less one. Pick therefore needs a
    // list with at least one entry.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }
    int Pick(std::initializer_list<int> v) { return v.begin()[Int(0, static_cast<int>(v.size()) - 1)]; }
    double Fraction() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_gen); }
    // Cases 0 to 3 each take one draw in eight, and the other half of the draws go to the default.
    double Real()
    {
        switch (Int(0, 7)) {
        case 0: return Pick({0, 1}) ? 0.0 : -0.0;
        // Bit patterns 1 to 1000 are the smallest positive doubles, multiples of about 4.9e-324,
        // which lose their value if written with too few digits.
        case 1: return std::bit_cast<double>(std::uint64_t{1} + m_gen() % 1000); // subnormal
        // The product is often not the nearest double to the short decimal: 0.1 * 3 needs
        // 0.30000000000000004 to read back exactly.
        case 2: return 0.1 * Int(-100, 100);
        case 3: return static_cast<double>(Int(-1000000, 1000000)) / 3.0;
        default: { // any finite double
            double v;
            // Two 32-bit draws make up the 64 bits, and the first is widened before the shift so
            // that it is not lost. Patterns for infinity and NaN, one in 2048, are drawn again.
            do v = std::bit_cast<double>(std::uint64_t{m_gen()} << 32 | m_gen());
            while (!std::isfinite(v));
            return v;
        }
        }
    }
    std::string RandomTitle()
    {
        // Lengths run from empty to 99, the longest title the writer accepts.
        std::string t(static_cast<std::size_t>(Int(0, 99)), ' ');
        // Printable ASCII leaves out line breaks but includes commas and blanks at either end,
        // which must come back unchanged.
        for (char& c : t) c = static_cast<char>(Int(32, 126));
        return t;
    }
    std::mt19937 m_gen;
};

// Reads `text` as model.inp of `r` and expects success.
void ReadOk(ReadModel& r, const std::string& text)
{
    // A failure here leaves only this helper. A caller that must not go on with an unread model
    // has to check HasFatalFailure itself.
    ASSERT_EQ(r.Read(text), 0) << (r.errors.empty() ? "" : r.errors.front());
}

std::vector<fs::path> BundledExamples()
{
    // The search goes one directory deep, and the order of the paths is whatever the file system
    // gives.
    std::vector<fs::path> inputs;
    for (const auto& dir : fs::directory_iterator(fs::path(TAVISK_SOURCE_DIR) / "examples"))
        if (dir.is_directory())
            for (const auto& f : fs::directory_iterator(dir.path()))
                if (f.path().extension() == ".inp") inputs.push_back(f.path());
    return inputs;
}

} // namespace

TEST(WriteInput, BundledExamplesReadBackToTheSameModelAndEcho)
{
    const auto examples = BundledExamples();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_GE(examples.size(), 4u);
    for (const fs::path& example : examples) {
        SCOPED_TRACE(example.string());
        // Each model has a directory of its own, so the step files of the second do not replace
        // those of the first.
        ReadModel original, rewritten;
        ReadOk(original, ReadFile(example.string()));
        const StepCodes codes = LoadStepCodes(original.model);
        const std::string text = InputText(original.model, codes);
        ReadOk(rewritten, text);
        ExpectSameInput(original.model, rewritten.model);
        EXPECT_TRUE(LoadStepCodes(rewritten.model) == codes);
        // The example may be laid out differently from the writer's text, but writing what was
        // written must reproduce it exactly.
        EXPECT_EQ(InputText(rewritten.model, LoadStepCodes(rewritten.model)), text);
        // The echo of every value and code is the same report.
        ASSERT_EQ(original.Print(), 0);
        ASSERT_EQ(rewritten.Print(), 0);
        EXPECT_EQ(ReadFile(rewritten.model.m_outputPath), ReadFile(original.model.m_outputPath));
    }
}

TEST(WriteInput, RandomModelsOverEveryOptionCombinationReadBackBitForBit)
{
    // Seven switches give 2^7 = 128 combinations.
    for (int options = 0; options < 128; ++options) {
        SCOPED_TRACE("options " + std::to_string(options));
        CModelDat written;
        StepCodes codes;
        RandomModel(static_cast<unsigned>(1000 + options)).Fill(written, codes, options);
        ReadModel r;
        ReadOk(r, InputText(written, codes));
        // When the file was refused, r holds no model to compare, and the comparison would bury
        // the real message.
        if (HasFatalFailure()) return;
        ExpectSameInput(written, r.model);
        EXPECT_TRUE(LoadStepCodes(r.model) == codes);
        if (HasFailure()) return; // one model's report is enough
    }
}

TEST(WriteInput, RewrittenExampleRunsToTheSameResultFiles)
{
    const std::string example = std::string(TAVISK_SOURCE_DIR) + "/examples/all-options/all_options";
    TempDir first, second;
    // Both directories use the name m.inp because result file names follow the input name, so the
    // two sets can be matched by name.
    fs::copy_file(example + ".inp", first.File("m.inp"));
    // The run reads this file beside the input, and WriteInputFile does not produce it, so both
    // directories need a copy.
    for (const TempDir* dir : {&first, &second}) fs::copy_file(example + ".top", dir->File("m.top"));
    {
        ReadModel r;
        ReadOk(r, ReadFile(example + ".inp"));
        WriteInputFile(r.model, LoadStepCodes(r.model), second.File("m.inp"));
    }
    for (const TempDir* dir : {&first, &second}) {
        CModelDat model;
        RunModelIn(model, dir->File("m.inp"));
    }
    const auto names = ResultFileNames(first.path().string());
    // Comparing the lists first catches an extra file in the second directory, which the loop over
    // the first one's names would miss.
    EXPECT_EQ(ResultFileNames(second.path().string()), names);
    EXPECT_GE(names.size(), 6u); // two seams, two planes, topographic stresses, step codes
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(second.File(name)), ReadFile(first.File(name))) << name;
}

TEST(WriteInput, RefusesWhatCannotReadBack)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*spoil)(CModelDat&, StepCodes&);
        const char* message;
    };
    // Two of the expected numbers need a trace. An elevation list of size 2 holds one elevation,
    // as element 0 is unused. The blank at x = 3, y = 10 is the third character of the first row,
    // with character value 32; a reader would skip it and shift every later code by one cell.
    const Case cases[] = {
        {"title with a line break", [](CModelDat& m, StepCodes&) { m.m_title = "a\nb"; }, "line break"},
        {"title too long", [](CModelDat& m, StepCodes&) { m.m_title = std::string(100, 't'); }, "at most 99"},
        {"infinite modulus", [](CModelDat& m, StepCodes&) { m.m_elasticModulus = HUGE_VAL; }, "elastic modulus"},
        {"NaN material value",
         [](CModelDat& m, StepCodes&) { m.m_materialProps[0][2] = std::nan(""); }, "value 3 of material 1"},
        {"too many seams", [](CModelDat& m, StepCodes&) { m.m_numSeams = 11; }, "number of seams 11"},
        {"no materials", [](CModelDat& m, StepCodes&) { m.m_numMaterials = 0; }, "number of materials 0"},
        {"off-seam elevations missing",
         [](CModelDat& m, StepCodes&) { m.m_numOffSeamPlanes = 2; m.m_offSeamZ.assign(2, 1.0); },
         "2 off-seam planes but 1 elevations"},
        {"codes for fewer steps", [](CModelDat& m, StepCodes&) { m.m_numSteps = 2; }, "codes are given for 1"},
        {"codes of another grid",
         [](CModelDat&, StepCodes& c) { c = StepCodes(1, 1, 20, 10); }, "codes are for 1 seams of 20 x 10"},
        {"not a code", [](CModelDat&, StepCodes& c) { c.At(1, 1, 3, 10) = ' '; }, "code 3 of step 1 is character 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CModelDat m;
        m.m_title = "T\n";
        m.m_numSeams = m.m_numMaterials = m.m_numSteps = 1;
        m.m_numX = m.m_numY = 10;
        m.m_materialType[0] = 1;
        StepCodes codes(1, 1, 10, 10);
        // The unspoiled model must be accepted, or a refusal below might have nothing to do with
        // the case.
        ASSERT_NO_THROW(InputText(m, codes));
        c.spoil(m, codes);
        try {
            InputText(m, codes);
            // This records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "not refused";
        } catch (const FatalError& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
            EXPECT_EQ(e.Status(), 1);
        }
    }
}

TEST(WriteInput, WritesTheLinesTheReaderExpects)
{
    // The layout a reader of the file sees: shortest reals, the skipped
    // coal-set lines empty, the off-seam line with its elevations, the fault
    // line in its own order, and the codes as rows of NX characters.
    CModelDat m;
    m.m_title = "Layout\n";
    // A third has no finite decimal form; 0.3333333333333333 is the shortest text that reads back
    // to the same double.
    m.m_poissonsRatio = 0.1; m.m_elasticModulus = 2e10; m.m_layerThickness = 1.0 / 3.0;
    m.m_numSeams = 1; m.m_unitSystem = 2; m.m_hasCoalSetLines = 1;
    // Two coal sets make two empty lines after the material, besides the empty one after the host
    // line.
    m.m_numMaterials = 1; m.m_numCoalSets = 2;
    m.m_materialType[0] = 6;
    const double props[5] = {3e9, 1.2e9, 2.5, 0, -0.0};
    std::copy(props, props + 5, m.m_materialProps[0]);
    m.m_elementWidth = 5; m.m_numX = 10; m.m_numY = 10; m.m_stressGradient = 25000;
    m.m_seamZ[1] = -250; m.m_seamThickness[1] = 2.5;
    m.m_relaxFactor = 1.4; m.m_convergence = 1e-6; m.m_maxIterations = 5000; m.m_startStep = 1; m.m_numSteps = 1;
    m.m_numOffSeamPlanes = 2; m.m_includeFault = 1;
    m.m_offSeamNumBlocks = 4; m.m_offSeamBlockWidth = 10; m.m_offSeamNumX = 2; m.m_offSeamNumY = 2;
    // The leading 0 is the unused element and must not appear in the file, which shows only -100
    // and -5.
    m.m_offSeamZ = {0, -100, -5};
    // All values differ, so a swap would show. The file has the direction first, then last X, last
    // Y, first X and first Y: 1, 4, 6, 3, 5.
    m.m_faultParallelY = 1; m.m_faultXFirst = 3; m.m_faultXLast = 4; m.m_faultYFirst = 5; m.m_faultYLast = 6;
    StepCodes codes(1, 1, 10, 10);
    // The two marked cells are the first and last characters written, x = 1, y = 10 and x = 10, y
    // = 1, so a flipped or transposed grid would put them elsewhere.
    codes.At(1, 1, 1, 10) = '1';
    codes.At(1, 1, 10, 1) = '0';
    std::string rows = "1AAAAAAAAA\n";
    // The eight rows between the marked ones keep the 'A' that a new StepCodes starts with.
    for (int y = 9; y >= 2; --y) rows += "AAAAAAAAAA\n";
    rows += "AAAAAAAAA0\n";
    std::string expected = "Layout\n"
                           "0.1, 2e+10, 0.3333333333333333, 1, 2, 1\n"
                           "\n"
                           "1, 2\n"
                           "6, 3e+09, 1.2e+09, 2.5, 0, -0\n"
                           "\n\n"
                           "5, 10, 10, 25000\n"
                           "0, 0, -250, 2.5\n"
                           "1.4, 1e-06, 5000, 1, 1, 0, 2, 0, 0, 0, 0, 1, 0\n"
                           "0, 0, 0, 0\n"
                           "4, 10, 2, 2, 0, 0, -100, -5\n"
                           "1, 4, 6, 3, 5\n";
    // The codes follow the fault line directly, with no separator.
    expected += rows;
    EXPECT_EQ(InputText(m, codes), expected);
}
