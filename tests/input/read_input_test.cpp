// ReadInput: every check with its message and result, the values read from
// each line, lines of any length and either line end, the code stream and the
// step code files it writes.
#include "input/model_text.h"
#include "input/step_code_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// One broken input with the exact message and result it must give. In the table below the result
// equals the number in the message's RI tag: RI4b and RI4c both go with 4.
struct BadFile {
    const char* name;
    // A function and not a string, so that each text is built when its case runs.
    std::function<std::string()> text;
    const char* message;
    int result;
};

// Starts from a fresh default model at each call, so a case states just what differs from a valid
// file and cannot affect the next one.
std::string With(const std::function<void(ModelText&)>& change)
{
    ModelText t;
    change(t);
    return t.Text();
}

// Applies the change first and then keeps the given number of lines. Lines added by the change
// count too, so a case with coal-set lines needs a larger number to stop at the same place.
std::string Cut(const std::function<void(ModelText&)>& change, std::size_t lines)
{
    ModelText t;
    change(t);
    return t.FirstLines(lines);
}

// For cases where the cut itself is the fault: Cut(Nothing, 4) keeps the title, host, materials
// and single material line, so the grid line is the first one missing.
void Nothing(ModelText&) {}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

TEST(ReadInput, BadFilesGiveOneMessageAndTheirResult)
{
    // The default model has eight header lines: title, host, materials, one material line, grid,
    // one seam, control and boundaries. Its grid is 10 x 10 with one seam at Z = -500 and one
    // step, so 100 codes complete it.
    const std::vector<BadFile> cases = {
        {"empty file", [] { return std::string(); }, "Error in Reading Title - RI1a\n", 1},
        {"title only", [] { return Cut(Nothing, 1); },
         "The Input File ended before the Host Properties line (line 2) - RI2a\n", 2},
        {"11 seams", [] { return With([](ModelText& t) { t.host = "0.25,1000000,10,11,0,0"; }); },
         "Can Only Specify up to 10 Different Seams - RI2b\n", 2},
        {"0 seams", [] { return With([](ModelText& t) { t.host = "0.25,1000000,10,0,0,0"; }); },
         "The Number of Seams Must Be at Least 1 - RI2d\n", 2},
        {"unit system 4", [] { return With([](ModelText& t) { t.host = "0.25,1000000,10,1,4,0"; }); },
         "Can Only Specify a Unit Number from 0 to 3 - RI2c\n", 2},
        {"seams are checked before units",
         [] { return With([](ModelText& t) { t.host = "0.25,1000000,10,12,7,0"; }); },
         "Can Only Specify up to 10 Different Seams - RI2b\n", 2},
        {"coal-set flag, file ends after line 2",
         [] { return Cut([](ModelText& t) { t.host = "0.25,1000000,10,1,0,1"; }, 2); },
         "The Input File ended before the line that follows the Host Properties line (line 2a) - RI2e\n", 2},
        {"ends before the materials line", [] { return Cut(Nothing, 2); },
         "The Input File ended before the Materials line (line 3) - RI3a\n", 3},
        {"0 materials", [] { return With([](ModelText& t) { t.materials = "0,0"; }); },
         "The Number of In Seam Materials Must Be Between 1 and 52 - RI3b\n", 3},
        {"53 materials", [] { return With([](ModelText& t) { t.materials = "53,0"; }); },
         "The Number of In Seam Materials Must Be Between 1 and 52 - RI3b\n", 3},
        {"type 7 in the first of two material lines",
         [] {
             return With([](ModelText& t) {
                 // Two lines with the bad type in the first, so a check that looked at the last
                 // line alone would miss it.
                 t.materials = "2,0";
                 t.materialLines = {"7,1,1,1,1,1", "1,300000,120000,0,0,0"};
             });
         },
         "The Material Type Number Must Be Between 1 and 6 - RI4b\n", 4},
        {"type 0", [] { return With([](ModelText& t) { t.materialLines = {"0,1,1,1,1,1"}; }); },
         "The Material Type Number Must Be Between 1 and 6 - RI4b\n", 4},
        {"bad type, then the file ends in the material lines: every line is read first",
         [] {
             // Four lines end the file after the first of two material lines. The missing line is
             // reported although type 7 was already read, so the types have to be checked after
             // the loop that reads them.
             return Cut(
                 [](ModelText& t) {
                     t.materials = "2,0";
                     t.materialLines = {"7,1,1,1,1,1", "1,1,1,1,1,1"};
                 },
                 4);
         },
         "The Input File ended before material line 2 of 2 (line 4) - RI4a\n", 4},
        {"ends in the coal-set lines",
         [] {
             return Cut(
                 [](ModelText& t) {
                     // The sixth host value is the coal-set flag. It adds one line after the host
                     // line and makes the reader skip as many coal-set lines as the second
                     // materials value says. Seven lines then end the file after "b", one short of
                     // three.
                     t.host = "0.25,1000000,10,1,0,1";
                     t.line2a = {"skipped"};
                     t.materials = "1,3";
                     t.coalSets = {"a", "b", "c"};
                 },
                 7);
         },
         "The Input File ended before coal set line 3 of 3 (line 4a) - RI4c\n", 4},
        {"ends before the grid line", [] { return Cut(Nothing, 4); },
         "The Input File ended before the Grid line (line 5) - RI5a\n", 5},
        {"NX = 25", [] { return With([](ModelText& t) { t.grid = "10,25,10,1.1"; }); },
         "Fine mesh size must be divisible by 10 - RI5b\n", 5},
        {"NY = 15", [] { return With([](ModelText& t) { t.grid = "10,10,15,1.1"; }); },
         "Fine mesh size must be divisible by 10 - RI5b\n", 5},
        {"element width 0", [] { return With([](ModelText& t) { t.grid = "0,10,10,1.1"; }); },
         "Element width must be non-zero - RI5c\n", 5},
        {"NX = 0 passes the divisibility check", [] { return With([](ModelText& t) { t.grid = "10,0,10,1.1"; }); },
         "The number of X elements must be non-zero - RI5d\n", 5},
        {"NY = 0", [] { return With([](ModelText& t) { t.grid = "10,10,0,1.1"; }); },
         "The number of Y elements must be non-zero - RI5e\n", 5},
        {"NX = -10", [] { return With([](ModelText& t) { t.grid = "10,-10,10,1.1"; }); },
         "The number of X elements must not be negative - RI5f\n", 5},
        {"NY = -10", [] { return With([](ModelText& t) { t.grid = "10,10,-10,1.1"; }); },
         "The number of Y elements must not be negative - RI5g\n", 5},
        {"code grid too large",
         [] {
             return With([](ModelText& t) {
                 t.host = "0.25,1000000,10,2,0,0";
                 // 5000 x 2510 is 12,550,000 elements, which would fit for one seam; two seams
                 // make 25,100,000 and pass the limit of 25,000,000.
                 t.grid = "10,5000,2510,1.1";
             });
         },
         "The grid of 5000 x 2510 elements in 2 seams is too large: at most 25000000 elements in all seams "
         "together - RI5h\n",
         5},
        {"NX beyond the range of int",
         [] { return With([](ModelText& t) { t.grid = "10,99999999990,10,1.1"; }); },
         "Line 5 of the input file (the Grid line), value 2 (number of X elements): \"99999999990\" is too large "
         "for a count - RI5x\n",
         5},
        {"ends before the second seam line",
         [] { return Cut([](ModelText& t) { t.host = "0.25,1000000,10,2,0,0"; }, 6); },
         "The Input File ended before the line of seam 2 (line 6) - RI6a\n", 6},
        {"two seams at one elevation",
         [] {
             return With([](ModelText& t) {
                 t.host = "0.25,1000000,10,3,0,0";
                 // Seams 1 and 3 clash with a different one between them, so comparing neighbours
                 // is not enough. One elevation is written -500 and the other -500.0: the numbers
                 // are compared, not the text.
                 t.seams = {"0,0,-500,6", "0,0,-300,6", "10,10,-500.0,4"};
             });
         },
         "Seams 1 and 3 are both at elevation Z = -500: seams must lie at different elevations - RI6b\n", 6},
        {"seam at the ground surface",
         [] { return With([](ModelText& t) { t.seams = {"0,0,0,6"}; }); },
         "Line 6 of the input file (the line of seam 1), value 3 (seam elevation Z): 0 is out of range: it must be "
         "less than 0 (the ground surface is Z = 0; a seam lies below it (negative Z)) - RI6v\n",
         6},
        {"ends before the control line", [] { return Cut(Nothing, 6); },
         "The Input File ended before the Control line (line 7) - RI7a\n", 7},
        {"201 steps", [] { return With([](ModelText& t) { t.control = "1.8,0.001,1000,1,201"; }); },
         "The Number of Steps Must be at Most 200 - RI7b\n", 7},
        {"-1 steps", [] { return With([](ModelText& t) { t.control = "1.8,0.001,1000,1,-1"; }); },
         "The Number of Steps Must Not Be Negative - RI7c\n", 7},
        {"ends before the boundary line", [] { return Cut(Nothing, 7); },
         "The Input File ended before the Boundary Conditions line (line 8) - RI8a\n", 8},
        {"boundary value 2", [] { return With([](ModelText& t) { t.bc = "0,0,2,0"; }); },
         "The Boundary Conditions must be either a '0' or a '1' - RI8b\n", 8},
        {"ends before the off-seam line",
         [] { return Cut([](ModelText& t) { t.control = "1.8,0.001,1000,1,1,0,1"; }, 8); },
         "The Input File ended before the Off-Seam Grid line (line 9) - RI9a\n", 9},
        {"off-seam block count inconsistent",
         [] {
             return With([](ModelText& t) {
                 t.control = "1.8,0.001,1000,1,1,0,1";
                 // The first value must equal the product of the third and fourth; 4 x 3 is 12,
                 // not 13.
                 t.offSeam = "13,50,4,3,0,0,-100";
             });
         },
         "Inconsistent Data in the Offseam Input Line - RI9b\n", 9},
        {"off-seam sizes negative",
         [] {
             return With([](ModelText& t) {
                 t.control = "1.8,0.001,1000,1,1,0,1";
                 // -4 x -3 is also 12, so the product check passes and the separate check of the
                 // signs has to catch this line.
                 t.offSeam = "12,50,-4,-3,0,0,-100";
             });
         },
         "The numbers of off-seam blocks along X and Y must not be negative - RI9c\n", 9},
        {"three planes, two elevations",
         [] {
             return With([](ModelText& t) {
                 t.control = "1.8,0.001,1000,1,1,0,3";
                 // Three planes need three elevations. The blank after the last comma does not
                 // count as one, or the third plane would silently lie at 0.
                 t.offSeam = "12,50,4,3,0,0,-100,-200, ";
             });
         },
         "3 off-seam planes were selected but the Off-Seam Grid line gives the elevations of only 2 (values 6, "
         "7, 8, ... of the line, counted from 0, are the elevations of planes 1, 2, 3, ...) - RI9d\n",
         9},
        {"off-seam grid too large",
         [] {
             return With([](ModelText& t) {
                 t.control = "1.8,0.001,1000,1,1,0,2";
                 // The block count agrees with 4000 x 4000 = 16,000,000, so the line is
                 // consistent; it is the two planes together, 32,000,000 blocks, that pass the
                 // limit.
                 t.offSeam = "16000000,10,4000,4000,0,0,-100,-200";
             });
         },
         "The off-seam grid of 2 planes of 4000 x 4000 blocks is too large: at most 25000000 blocks in all "
         "planes together - RI9e\n",
         9},
        {"off-seam plane at a seam's elevation",
         [] {
             return With([](ModelText& t) {
                 t.control = "1.8,0.001,1000,1,1,0,2";
                 // Plane 1 at -100 is accepted; plane 2 meets the default seam at -500, so the
                 // check must go through all the planes.
                 t.offSeam = "12,50,4,3,0,0,-100,-500";
             });
         },
         "Off-seam plane 2 and seam 1 are both at elevation Z = -500: an off-seam plane must not lie at the "
         "elevation of a seam - RI9f\n",
         9},
        {"off-seam plane at a seam's mirror image with surface effects",
         [] {
             return With([](ModelText& t) {
                 // The sixth control value switches surface effects on and the seventh asks for
                 // one off-seam plane. The same plane with surface effects off is among the
                 // accepted cases further down.
                 t.control = "1.8,0.001,1000,1,1,1,1";
                 t.offSeam = "12,50,4,3,0,0,500";
             });
         },
         "Off-seam plane 1 at Z = 500 lies at the mirror image of seam 1 (Z = -500) in the ground surface, "
         "which is not allowed when surface effects are included - RI9g\n",
         9},
        {"ends before the fault line",
         [] { return Cut([](ModelText& t) { t.control = "1.8,0.001,1000,1,1,0,0,0,0,0,0,1,0"; }, 8); },
         "The Input File ended before the Fault line (line 10) - RI10a\n", 10},
        {"one code short", [] { return With([](ModelText& t) { t.codes = std::string(99, 'A'); }); },
         "The Input File ended before all material codes were read: step 1, seam 1 lacks 1 of its 100 codes, "
         "and 1 codes are missing in all - RI11b\n",
         11},
        {"second step and seam missing",
         [] {
             return With([](ModelText& t) {
                 t.host = "0.25,1000000,10,2,0,0";
                 t.seams = {"0,0,-500,6", "0,0,-400,6"};
                 t.control = "1.8,0.001,1000,1,2";
                 // Two steps of two seams need 400 codes. The 130 given fill seam 1 of step 1 and
                 // 30 codes of seam 2, so that seam lacks 70 and 270 are missing in all.
                 t.codes = std::string(130, 'A');
             });
         },
         "The Input File ended before all material codes were read: step 1, seam 2 lacks 70 of its 100 codes, "
         "and 270 codes are missing in all - RI11b\n",
         11},
        {"a code that is not a code",
         [] { return With([](ModelText& t) { t.codes = std::string(15, 'A') + "#" + std::string(84, 'A'); }); },
         "Invalid material code '#' (character 35) at step 1, seam 1, X = 6, Y = 9: a code is a letter A-Z or "
         "a-z, '1' (mined out) or '0' - RI11d\n",
         11},
        {"the digit 2",
         [] { return With([](ModelText& t) { t.codes = std::string(99, 'A') + "2"; }); },
         "Invalid material code '2' (character 50) at step 1, seam 1, X = 10, Y = 1: a code is a letter A-Z or "
         "a-z, '1' (mined out) or '0' - RI11d\n",
         11},
        {"a blank right after the last header line is taken as a code",
         [] { return With([](ModelText& t) { t.codes = " " + std::string(100, 'A'); }); },
         "Invalid material code character 32 at step 1, seam 1, X = 1, Y = 10: a code is a letter A-Z or a-z, "
         "'1' (mined out) or '0' - RI11d\n",
         11},
        {"a letter beyond the materials",
         [] { return With([](ModelText& t) { t.codes = std::string(50, 'A') + "b" + std::string(49, 'A'); }); },
         "Material code 'b' at step 1, seam 1, X = 1, Y = 5 selects material 28, but the input file defines only "
         "1 materials - RI11e\n",
         11},
    };
    // Code positions in the messages follow the reading order: X runs from 1 up, and rows go from
    // the highest Y down. After 15 codes of a 10-wide grid the next is X = 6, Y = 9. Letters
    // number the materials A-Z as 1 to 26 and a-z as 27 to 52, so 'b' asks for 28.
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        ReadModel r(c.text());
        EXPECT_EQ(r.result, c.result);
        // Comparing the whole list also proves that the reader stops at the first fault and adds
        // no second message.
        EXPECT_EQ(r.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(r.detail, "The Input File was not the Correct Format - OFO1");
        EXPECT_TRUE(r.notices.boxes.empty()) << "the front end shows the error, not the reader";
        // A failed read must not leave a half-filled grid in the model, whichever line it failed
        // on.
        EXPECT_FALSE(r.model.m_codes.Held());
    }
}

TEST(ReadInput, MissingFileAndStepFilesThatCannotBeWritten)
{
    {
        ReadModel r;
        // The path is set without writing the file, and ReadInput is called directly, so the error
        // is seen as thrown and not as the Read helper records it.
        r.model.SetInputPath(r.dir.File("absent.inp"));
        std::string message;
        EXPECT_EQ(InputStatus([&] { ReadInput(r.model); }, &message), 1);
        EXPECT_EQ(message, "Error in Opening Input File - RI1a\n");
    }
    {
        // A folder where the step code file should go.
        ReadModel r;
        // The header and codes are valid here, so the failure can come from creating the output
        // file alone.
        std::filesystem::create_directory(r.dir.File("model_Step1.chr"));
        EXPECT_EQ(r.Read(ModelText().Text()), 11);
        EXPECT_EQ(r.errors, std::vector<std::string>{"Could not create the step code file " +
                                                            r.dir.File("model_Step1.chr") + " for step 1 - RI11a\n"});
        EXPECT_FALSE(r.model.m_codes.Held());
    }
    {
        // A step code file on a device that refuses every write.
        ReadModel r;
        // Creating the file succeeds on /dev/full and the writes fail, which separates RI11c from
        // the RI11a case above. The reader has to notice errors that buffered output may report
        // late, at a flush or close.
        std::filesystem::create_symlink("/dev/full", r.dir.File("model_Step1.chr"));
        EXPECT_EQ(r.Read(ModelText().Text()), 11);
        // Stops the test if the list is empty, since the next lines use its first entry.
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_NE(r.errors[0].find("Error writing the fine mesh codes to " + r.dir.File("model_Step1.chr")),
                  std::string::npos);
        EXPECT_NE(r.errors[0].find("- RI11c\n"), std::string::npos);
    }
}

TEST(ReadInput, NegativeUnitSystemEndsTheProgramWithPU1)
{
    // Built without text so that the read happens inside the try block; a constructor that reads
    // would throw before it.
    ReadModel r;
    try {
        // Unit system -1 takes another way than 4 in the table above: it ends in a FatalError that
        // Read lets through, and not in a result of 2.
        r.Read(With([](ModelText& t) { t.host = "0.25,1000000,10,1,-1,0"; }));
        FAIL() << "no FatalError";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 1);
        EXPECT_EQ(e.Message(), "Unit Code Out of Range in Input File - PU1\n");
        // Callers tell a bad input file from a fatal condition by the exception's type, so PU1
        // must not be an InputError.
        EXPECT_EQ(dynamic_cast<const InputError*>(&e), nullptr) << "PU1 ends the program";
    }
    EXPECT_EQ(r.notices.console, "Unit Code Out of Range in Input File - PU1\n");
    EXPECT_FALSE(r.model.m_codes.Held());
}

TEST(ReadInput, EveryHeaderValueLandsInItsField)
{
    // Neighbouring values mostly differ, so two fields swapped while reading a line would show up
    // below.
    ModelText t;
    t.title = "Two seams, all lines";
    // Blanks around a value and exponent notation must both be accepted. The last value, 1, is the
    // flag that makes the next line and the coal-set lines present.
    t.host = " 0.3 , 2.5e4 ,12.5,2,3,1";
    t.line2a = {"this line is skipped, 9,9,9"};
    t.materials = "3,2";
    // The first line stops after two properties and the others give all five, to show what happens
    // to the ones left out.
    t.materialLines = {"1,300000,120000", "2,1500,0.01,600,0.03,0.3", "6,50000,20000,1.5,0,0"};
    t.coalSets = {"coal set 1, skipped", "2,2,2,2"};
    t.grid = "5.5,20,10,1.1";
    t.seams = {"100,200,-350.5,6", "-10,20,-300,4.5"};
    // Step numbering starts at 3, but the count of steps is 2, and it is the count that sets how
    // many codes follow.
    t.control = "1.75,0.0005,2500,3,2,1,2,0,1,0,1,1,1";
    t.bc = "1,0,1,0";
    t.offSeam = "12,50,4,3,-25,30,-120,-140";
    // In order: parallel to Y, last X, last Y, first X, first Y. The last grid lines come before
    // the first ones, which is easy to get wrong when editing this line.
    t.fault = "1,60,80,40,20";
    // Two steps of two seams with 20 x 10 elements each.
    t.codes = std::string(2 * 2 * 200, 'B');
    ReadModel r(t.Text());
    ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_TRUE(r.errors.empty());
    const CModelDat& m = r.model;
    // The stored title keeps a line end, so code that prints it must not add another.
    EXPECT_EQ(m.m_title, "Two seams, all lines\n");
    // Exact comparison of floating-point values: the text must convert to the same double as the
    // literal in this source.
    EXPECT_EQ(m.m_poissonsRatio, 0.3);
    EXPECT_EQ(m.m_elasticModulus, 25000.0);
    EXPECT_EQ(m.m_layerThickness, 12.5);
    EXPECT_EQ(m.m_numSeams, 2);
    EXPECT_EQ(m.m_unitSystem, 3);
    EXPECT_EQ(m.m_hasCoalSetLines, 1);
    EXPECT_EQ(m.m_numMaterials, 3);
    EXPECT_EQ(m.m_numCoalSets, 2);
    // Material types and properties are stored from index 0, unlike the seams below.
    EXPECT_EQ(m.m_materialType[0], 1);
    EXPECT_EQ(m.m_materialType[1], 2);
    EXPECT_EQ(m.m_materialType[2], 6);
    EXPECT_EQ(m.m_materialProps[0][0], 300000.0);
    EXPECT_EQ(m.m_materialProps[0][2], 0.0); // a missing value reads as 0
    EXPECT_EQ(m.m_materialProps[1][1], 0.01);
    EXPECT_EQ(m.m_materialProps[1][4], 0.3);
    EXPECT_EQ(m.m_materialProps[2][2], 1.5);
    EXPECT_EQ(m.m_elementWidth, 5.5);
    EXPECT_EQ(m.m_numX, 20);
    EXPECT_EQ(m.m_numY, 10);
    EXPECT_EQ(m.m_stressGradient, 1.1);
    // Seam arrays are used from index 1, so seam 1 is at [1].
    EXPECT_EQ(m.m_seamX[1], 100.0);
    EXPECT_EQ(m.m_seamY[1], 200.0);
    EXPECT_EQ(m.m_seamZ[1], -350.5);
    EXPECT_EQ(m.m_seamThickness[1], 6.0);
    EXPECT_EQ(m.m_seamX[2], -10.0);
    EXPECT_EQ(m.m_seamThickness[2], 4.5);
    EXPECT_EQ(m.m_relaxFactor, 1.75);
    EXPECT_EQ(m.m_convergence, 0.0005);
    EXPECT_EQ(m.m_maxIterations, 2500);
    EXPECT_EQ(m.m_startStep, 3);
    EXPECT_EQ(m.m_numSteps, 2);
    EXPECT_EQ(m.m_surfaceEffects, 1);
    EXPECT_EQ(m.m_numOffSeamPlanes, 2);
    EXPECT_EQ(m.m_calcTopo, 0);
    EXPECT_EQ(m.m_calcSafetyFactors, 1);
    EXPECT_EQ(m.m_calcRemoteStrains, 0);
    EXPECT_EQ(m.m_calcEnergy, 1);
    EXPECT_EQ(m.m_includeFault, 1);
    EXPECT_EQ(m.m_calcRoofStress, 1);
    EXPECT_EQ(m.m_bcNorth, 1);
    EXPECT_EQ(m.m_bcEast, 0);
    EXPECT_EQ(m.m_bcSouth, 1);
    EXPECT_EQ(m.m_bcWest, 0);
    EXPECT_EQ(m.m_offSeamNumBlocks, 12);
    EXPECT_EQ(m.m_offSeamBlockWidth, 50.0);
    EXPECT_EQ(m.m_offSeamNumX, 4);
    EXPECT_EQ(m.m_offSeamNumY, 3);
    EXPECT_EQ(m.m_offSeamX, -25.0);
    EXPECT_EQ(m.m_offSeamY, 30.0);
    // Planes count from 1 as well; the entry at index 0 is a filler of 0, so two planes give a
    // vector of three.
    EXPECT_EQ(m.m_offSeamZ, (std::vector<double>{0.0, -120.0, -140.0}));
    EXPECT_EQ(m.m_faultParallelY, 1);
    EXPECT_EQ(m.m_faultXLast, 60);
    EXPECT_EQ(m.m_faultYLast, 80);
    EXPECT_EQ(m.m_faultXFirst, 40);
    EXPECT_EQ(m.m_faultYFirst, 20);
    EXPECT_TRUE(m.m_codes.Held());
    // One bit per material, starting at bit 0 for A. B alone sets bit 1, which is the value 2.
    EXPECT_EQ(m.m_materialsUsed[1], 2u);
    EXPECT_EQ(m.m_materialsUsed[2], 2u);
    // Headers built again with the new options: surface, two seams, safety
    // factors, energy, roof.
    EXPECT_EQ(m.m_resultHeader.substr(0, 4), " 19,");
}

TEST(ReadInput, CrLfLinesAndLongLinesReadWhole)
{
    ModelText t;
    t.title = std::string(150, 'T');
    // The third value lies more than 400 characters into the line, so a reader with a short fixed
    // buffer would lose it or take it for the next line.
    t.materialLines = {"1,300000" + std::string(400, ' ') + ",120000"};
    std::string text;
    for (const std::string& line : t.HeaderLines()) text += line + "\r\n";
    // Codes over CR LF line ends, ten to a row.
    for (int row = 0; row < 10; ++row) text += std::string(10, 'A') + "\r\n";
    ReadModel r(text);
    ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0]);
    // The first 99 characters and the line end: 100 in all.
    EXPECT_EQ(r.model.m_title, std::string(99, 'T') + "\n");
    EXPECT_EQ(r.model.m_materialProps[0][1], 120000.0);
    // The host line is still read from its own start, so the rest of the 150-character title was
    // dropped and did not spill into it.
    EXPECT_EQ(r.model.m_poissonsRatio, 0.25);
    // Step files have plain line feeds whatever the input used, with one row of codes per line.
    EXPECT_EQ(r.StepFile(1), Repeat(std::string(10, 'A') + "\n", 10));

    // Replaces the default title, "Test model", by cutting off its length. The rest keeps plain
    // line feeds, so this file mixes both line ends. A change of the default title must be made
    // here too.
    ReadModel shortTitle("Short\r\n" + ModelText().Text().substr(std::string("Test model\n").size()));
    EXPECT_EQ(shortTitle.result, 0);
    EXPECT_EQ(shortTitle.model.m_title, "Short\n");
}

TEST(ReadInput, CodesReadTheSameWithOrWithoutBlanksAndLineBreaks)
{
    // Two seams of 20 x 10 over two steps; the code of (step, seam, x, y).
    auto code = [](int n, int s, int x, int y) {
        // Mixes all four indices so that swapping or shifting one changes the pattern. For step 1,
        // seam 1, X = 1, Y = 10 the sum is 7 + 30 + 5 + 11 = 53, and 53 % 5 = 3 gives 'a'.
        const int v = (x * 7 + y * 3 + s * 5 + n * 11) % 5;
        return v == 4 ? '1' : static_cast<char>("ABCa"[v]);
    };
    ModelText t;
    t.host = "0.25,1000000,10,2,0,0";
    // 'a' is material 27, so fewer materials would make the read fail with RI11e.
    t.materials = "27,0";
    t.materialLines.assign(27, "1,300000,120000,0,0,0");
    // X and Y sizes differ, which shows up rows and columns taken the wrong way round.
    t.grid = "10,20,10,1.1";
    t.seams = {"0,0,-500,6", "0,0,-400,6"};
    t.control = "1.8,0.001,1000,1,2";
    std::string packed, spaced;
    int count = 0;
    for (int n = 1; n <= 2; ++n)
        for (int s = 1; s <= 2; ++s)
            for (int y = 10; y >= 1; --y) {
                for (int x = 1; x <= 20; ++x) {
                    // No separator comes before the first code: a blank straight after the last
                    // header line would be taken as a code and refused.
                    packed += code(n, s, x, y);
                    spaced += code(n, s, x, y);
                    // Blanks, tabs and line breaks anywhere, rows not respected.
                    spaced += (++count % 7 == 0) ? "\n" : (count % 5 == 0 ? " \t " : " ");
                }
                packed += "\n";
            }
    for (const std::string& codes : {packed, spaced}) {
        t.codes = codes;
        ReadModel r(t.Text());
        ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0]);
        for (int n = 1; n <= 2; ++n) {
            // A step file holds all its seams one after the other, each from the highest Y down,
            // with nothing between them.
            std::string expected;
            for (int s = 1; s <= 2; ++s)
                for (int y = 10; y >= 1; --y) {
                    for (int x = 1; x <= 20; ++x) expected += code(n, s, x, y);
                    expected += "\n";
                }
            EXPECT_EQ(r.StepFile(n), expected) << "step " << n;
        }
        // The grid holds the last step.
        for (int s = 1; s <= 2; ++s)
            for (int x = 1; x <= 20; ++x)
                for (int y = 1; y <= 10; ++y) ASSERT_EQ(r.model.m_codes[s][x][y], code(2, s, x, y));
        // Materials A, B, C and a (index 26) are used in both seams.
        const std::uint64_t used = (1u << 0) | (1u << 1) | (1u << 2) | (std::uint64_t{1} << 26);
        // The mined-out code '1' also occurs in the grid but sets no bit. The mask is 64 bits wide
        // because up to 52 materials must fit.
        EXPECT_EQ(r.model.m_materialsUsed[1], used);
        EXPECT_EQ(r.model.m_materialsUsed[2], used);
    }
}

TEST(ReadInput, AcceptedLimitsAndEdges)
{
    struct Good {
        const char* name;
        std::function<void(ModelText&)> change;
    };
    const std::vector<Good> cases = {
        {"10 seams",
         [](ModelText& t) {
             t.host = "0.25,1000000,10,10,0,0";
             t.seams.clear();
             // Each seam gets its own elevation, from -100 to -1000, because two at the same one
             // are refused with RI6b.
             for (int s = 1; s <= 10; ++s) t.seams.push_back("0,0," + std::to_string(-100 * s) + ",6");
             t.codes = std::string(1000, 'A');
         }},
        {"unit system 3", [](ModelText& t) { t.host = "0.25,1000000,10,1,3,0"; }},
        {"52 materials, the last one used",
         [](ModelText& t) {
             t.materials = "52,0";
             t.materialLines.assign(52, "6,50000,20000,1.5");
             // 'z' is 26 + 26 = 52, the highest material a letter can select, and it must match
             // the last line defined.
             t.codes = std::string(99, 'A') + "z";
         }},
        {"200 steps",
         [](ModelText& t) {
             t.control = "1.8,0.001,1000,1,200";
             t.codes = std::string(200 * 100, 'A');
         }},
        {"no steps: no codes", [](ModelText& t) {
             // Zero steps is valid while -1 is refused, and it makes the number of codes to read
             // zero.
             t.control = "1.8,0.001,1000,1,0";
             t.codes.clear();
         }},
        {"'0' and '1' are accepted codes", [](ModelText& t) { t.codes = "01" + std::string(98, 'A'); }},
        {"an integer written with a fraction reads as its integer part",
         [](ModelText& t) { t.host = "0.25,1000000,10,1.0,0,0"; }},
        {"off-seam plane at a seam's mirror image without surface effects",
         [](ModelText& t) {
             // The plane at 500 mirrors the seam at -500, but the sixth value, 0, leaves surface
             // effects off, so the check behind RI9g does not apply.
             t.control = "1.8,0.001,1000,1,1,0,1";
             t.offSeam = "12,50,4,3,0,0,500";
         }},
        {"coal-set lines skipped whatever they contain",
         [](ModelText& t) {
             t.host = "0.25,1000000,10,1,0,1";
             t.line2a = {"7,7,7"};
             t.materials = "1,3";
             // An empty line counts as one of the three. If it were passed over, the reader would
             // take the grid line as a coal-set line.
             t.coalSets = {"99,x", "", "53,0"};
         }},
        {"coal-set count without the flag: no lines skipped", [](ModelText& t) { t.materials = "1,4"; }},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.name);
        ModelText t;
        c.change(t);
        ReadModel r(t.Text());
        EXPECT_EQ(r.result, 0);
        // errors[0] is evaluated only when the check fails, and then the list is not empty.
        EXPECT_TRUE(r.errors.empty()) << r.errors[0];
    }
}

TEST(ReadInput, ACodeGridLeftByAnEarlierReadIsReplaced)
{
    // The counter is global and may not start at zero, so the test compares differences from this
    // value.
    const long before = tavisk::detail::g_liveBlocks;
    {
        ReadModel r(ModelText().Text());
        const long afterFirst = tavisk::detail::g_liveBlocks;
        // One block for the table of seams, one for each seam and one for each X column: 1 + 1 x
        // (1 + 10) = 12 here, and 22 after the grid grows to 20 columns.
        EXPECT_EQ(afterFirst - before, 1 + 1 * (1 + 10));
        // The same file again, then a bigger one: one grid at a time.
        r.Read(ModelText().Text());
        // A reread that did not release the old grid first would show 12 blocks more.
        EXPECT_EQ(tavisk::detail::g_liveBlocks, afterFirst);
        r.Read(With([](ModelText& t) {
            t.grid = "10,20,10,1.1";
            t.codes = std::string(200, 'A');
        }));
        EXPECT_EQ(tavisk::detail::g_liveBlocks - before, 1 + 1 * (1 + 20));
        // A failed read leaves no grid.
        r.Read(With([](ModelText& t) { t.bc = "3,0,0,0"; }));
        EXPECT_FALSE(r.model.m_codes.Held());
        EXPECT_EQ(tavisk::detail::g_liveBlocks, before);
    }
    // Destroying a model that holds no grid must not change the count, so a second release would
    // show here.
    EXPECT_EQ(tavisk::detail::g_liveBlocks, before);
}

TEST(ReadModelFile, ReadsAModelAgainWithoutWritingOrShowingAnything)
{
    // The file as ReadInput read it, then read again by path as the results
    // do: the same values and codes, no step code file rewritten, no box.
    ModelText t;
    t.control = "1.8,0.001,1000,1,2";
    // Step 1 is all A. Step 2 begins with 50 mined-out codes, which fill the rows Y = 10 to 6, and
    // has A in rows 5 to 1.
    t.codes = std::string(100, 'A') + std::string(50, '1') + std::string(50, 'A');
    ReadModel first(t.Text());
    ASSERT_EQ(first.result, 0);
    // Taken before the step 1 file is overwritten in the next line, which puts text there that is
    // not a code map.
    const StepCodes stepFiles = LoadStepCodes(first.model);
    // A marker: if the second read wrote step files, this text would be gone.
    first.dir.Write("model_Step1.chr", "kept");

    // Declared before the model that points to it, so it is destroyed after it.
    RecordingNotices notices;
    CModelDat again;
    again.m_pNotices = &notices;
    StepCodes codes;
    ReadModelFile(again, first.dir.File("model.inp"), &codes);
    EXPECT_EQ(again.m_title, first.model.m_title);
    EXPECT_EQ(again.m_numSteps, 2);
    EXPECT_EQ(again.m_resultHeader, first.model.m_resultHeader);
    EXPECT_EQ(again.m_materialsUsed[1], 1u);
    EXPECT_TRUE(codes == stepFiles);
    // The two sides of the change in step 2: Y = 6 is the last mined-out row and Y = 5 the first
    // row of A.
    EXPECT_EQ(codes.At(2, 1, 1, 6), '1');
    EXPECT_EQ(codes.At(2, 1, 1, 5), 'A');
    EXPECT_TRUE(again.m_inputPath.empty()) << "the model's file names stay as they were";
    // The codes go to the caller's StepCodes and not into the model's own grid, which stays empty.
    EXPECT_FALSE(again.m_codes.Held());
    EXPECT_EQ(ReadFile(first.dir.File("model_Step1.chr")), "kept");
    EXPECT_TRUE(notices.boxes.empty());
    EXPECT_TRUE(notices.console.empty());

    // Without codes asked for, a file cut short in its codes still gives its
    // header; the same file fails as ReadInput fails when they are asked for.
    t.codes.resize(120);
    first.dir.Write("cut.inp", t.Text());
    CModelDat head;
    // Leaving out the third argument asks for the header alone, so the missing codes are not
    // noticed.
    EXPECT_NO_THROW(ReadModelFile(head, first.dir.File("cut.inp")));
    EXPECT_EQ(head.m_numSteps, 2);
    std::string message;
    // The same file with a place for the codes gives the status and message tag that ReadInput
    // gives for missing codes.
    EXPECT_EQ(InputStatus([&] { ReadModelFile(head, first.dir.File("cut.inp"), &codes); }, &message), 11);
    EXPECT_NE(message.find("- RI11b"), std::string::npos) << message;
    EXPECT_EQ(InputStatus([&] { ReadModelFile(head, first.dir.File("absent.inp")); }, &message), 1);
    EXPECT_EQ(message, "Error in Opening Input File - RI1a\n");

    // PU1 is not written to the console either.
    first.dir.Write("units.inp", With([](ModelText& m) { m.host = "0.25,1000000,10,1,-1,0"; }));
    // Uses the model that has the recording notices attached; with the other one the console check
    // below would prove nothing.
    EXPECT_THROW(ReadModelFile(again, first.dir.File("units.inp")), FatalError);
    EXPECT_TRUE(notices.console.empty());
}
