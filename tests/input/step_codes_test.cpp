// Step code files: their names, reading them back (ReadCodes) with the
// previous-step copy and the fatal errors, and CodeToIndex.
#include "input/model_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

TEST(StepCodes, FileNamesFollowTheInputFile)
{
    // The step number replaces the extension together with _Step and is written without padding,
    // so steps 1 and 200 give names of different length.
    CModelDat m;
    m.SetInputPath("/data/mines/a.inp");
    EXPECT_EQ(StepCodeFileName(m, 1), "/data/mines/a_Step1.chr");
    EXPECT_EQ(StepCodeFileName(m, 200), "/data/mines/a_Step200.chr");
    m.SetInputPath("/data/west.inp");
    EXPECT_EQ(StepCodeFileName(m, 12), "/data/west_Step12.chr");
}

TEST(StepCodes, CodeToIndexTable)
{
    RecordingNotices notices;
    // Upper case letters come first, then lower case, then the digits 0 and 1: 'z' is 26 + 25 =
    // 51.
    const std::pair<char, int> codes[] = {{'A', 0}, {'B', 1}, {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52}, {'1', 53}};
    for (const auto& [c, index] : codes) EXPECT_EQ(CodeToIndex(c, notices), index) << c;
    EXPECT_TRUE(notices.boxes.empty());

    // An unknown character posts a notice and comes back as its own character value, 35 for '#'.
    // That is also the index of 'j' (26 + 9), so the result alone does not tell a caller that the
    // conversion failed.
    EXPECT_EQ(CodeToIndex('#', notices), 35);
    EXPECT_EQ(CodeToIndex('2', notices), 50);
    EXPECT_EQ(CodeToIndex(static_cast<char>(0xE9), notices), -23); // a signed 8-bit value widened
    EXPECT_EQ(notices.boxes, std::vector<std::string>(3, "Error in converting character code to an integer"));
}

namespace {

// Two seams of 20 x 10 over three steps, read and written by ReadInput, with
// energy on so that ReadCodes keeps the previous step.
struct ThreeSteps {
    ReadModel r;
    // The step number shifts the pattern by one, so two successive steps differ in every cell and
    // a mix-up of the previous and current grids shows at once. For s = x = y = 1, step 1 gives 7
    // % 4 = 3, '1', and step 2 gives 8 % 4 = 0, 'A'.
    static char Code(int n, int s, int x, int y) { return "ABC1"[(x + 2 * y + 3 * s + n) % 4]; }
    ThreeSteps()
    {
        ModelText t;
        t.host = "0.25,1000000,10,2,0,0";
        t.materials = "3,0";
        t.materialLines.assign(3, "1,300000,120000");
        t.grid = "10,20,10,1.1";
        t.seams = {"0,0,-500,6", "0,0,-400,6"};
        // The fifth value asks for three steps and the eleventh switches energy on.
        t.control = "1.8,0.001,1000,1,3,0,0,0,0,0,1,0,0";
        t.codes.clear();
        // The codes run by step, then seam, then rows from y = 10 down to 1 with x rising, so the
        // first character of a seam belongs to x = 1, y = 10.
        for (int n = 1; n <= 3; ++n)
            for (int s = 1; s <= 2; ++s)
                for (int y = 10; y >= 1; --y) {
                    for (int x = 1; x <= 20; ++x) t.codes += Code(n, s, x, y);
                    t.codes += '\n';
                }
        r.Read(t.Text());
    }
};

// ReadCodes with the parts of `model`.
void Read(const CModelDat& model, CCube& prev, CCube& codes, int step, std::FILE* report)
{
    ReadCodes(model, model, model, model, prev, codes, step, report);
}

void ExpectStep(const CCube& grid, int n)
{
    // The assertion leaves this helper at the first wrong cell, which gives one report instead of
    // up to 400; the calling test goes on.
    for (int s = 1; s <= 2; ++s)
        for (int x = 1; x <= 20; ++x)
            for (int y = 1; y <= 10; ++y)
                ASSERT_EQ(grid[s][x][y], ThreeSteps::Code(n, s, x, y)) << "step " << n << " s " << s << " x " << x
                                                                       << " y " << y;
}

} // namespace

TEST(StepCodes, ReadCodesGivesBackEachStepAndKeepsThePreviousOne)
{
    ThreeSteps m;
    ASSERT_EQ(m.r.result, 0);
    CModelDat& model = m.r.model;
    CCube codes, prev;
    codes.Allocate(1, 2, 1, 20, 1, 10);
    prev.Allocate(1, 2, 1, 20, 1, 10);
    // '?' is a character that Code does not produce, so a cell that still holds it was not
    // written.
    for (int s = 1; s <= 2; ++s) prev.FillPlane(s, '?');

    const std::string reportPath = m.r.dir.File("report.out");
    std::FILE* report = std::fopen(reportPath.c_str(), "w");
    ASSERT_NE(report, nullptr);
    Read(model, prev, codes, 1, report);
    ExpectStep(codes, 1);
    EXPECT_EQ(prev[1][1][1], '?'); // step 1 leaves the previous grid alone
    EXPECT_EQ(prev[2][20][10], '?');
    Read(model, prev, codes, 2, report);
    ExpectStep(codes, 2);
    // The copy has to be taken before the new codes overwrite the grid; taken afterwards, prev
    // would hold step 2 here.
    ExpectStep(prev, 1);
    Read(model, prev, codes, 3, report);
    ExpectStep(codes, 3);
    ExpectStep(prev, 2);
    // Closing flushes the buffered text, which must be in the file before it is read back.
    std::fclose(report);
    EXPECT_EQ(ReadFile(reportPath), "Reading in material codes for Step 1, Seam 1\n\n"
                                    "Reading in material codes for Step 1, Seam 2\n\n"
                                    "Reading in material codes for Step 2, Seam 1\n\n"
                                    "Reading in material codes for Step 2, Seam 2\n\n"
                                    "Reading in material codes for Step 3, Seam 1\n\n"
                                    "Reading in material codes for Step 3, Seam 2\n\n");

    // Energy off: the previous grid is not touched.
    model.m_calcEnergy = 0;
    for (int s = 1; s <= 2; ++s) prev.FillPlane(s, '?');
    // Step 2 is needed here: step 1 leaves prev alone even with energy on and would prove nothing.
    Read(model, prev, codes, 2, nullptr);
    EXPECT_EQ(prev[1][5][5], '?');
}

TEST(StepCodes, MissingOrShortStepFileEndsTheProgram)
{
    ThreeSteps m;
    ASSERT_EQ(m.r.result, 0);
    CModelDat& model = m.r.model;
    CCube codes, prev;
    codes.Allocate(1, 2, 1, 20, 1, 10);

    std::filesystem::remove(StepCodeFileName(model, 2));
    try {
        Read(model, prev, codes, 2, nullptr);
        FAIL() << "no FatalError";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 1);
        EXPECT_EQ(e.Message(), "Could Not Open Temporary File with Seam Codes - RC1");
    }

    // One character fewer than 2 x 10 x 20: the last code is missing.
    std::string text = ReadFile(StepCodeFileName(model, 3));
    // The file ends with the last code and a line break, so the code is the second character from
    // the end: 20 + 2 + 6 + 3 = 31, 31 % 4 = 3, '1'.
    ASSERT_EQ(text.substr(text.size() - 2, 1), std::string(1, ThreeSteps::Code(3, 2, 20, 1)));
    // The line break stays, so the reader skips it as white space and meets the end of the file
    // while looking for code 400 of 400.
    text.erase(text.size() - 2, 1);
    m.r.dir.Write("model_Step3.chr", text);
    try {
        Read(model, prev, codes, 3, nullptr);
        FAIL() << "no FatalError";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 2);
        EXPECT_EQ(e.Message(), "Error reading the fine mesh codes, step=3, seam 2, X=20, Y=1 - RC2\n");
    }
}

TEST(StepCodes, ACodeIsAnyCharacterThatIsNotWhiteSpace)
{
    // The step file may be edited by hand: blanks and line breaks anywhere.
    CModelDat m;
    RecordingNotices notices;
    m.m_pNotices = &notices;
    TempDir dir;
    m.SetInputPath(dir.File("hand.inp"));
    // No input file is read in this test, so the grid size that tells the reader how many codes to
    // expect is set by hand.
    m.m_numSeams = 1;
    m.m_numX = 2;
    m.m_numY = 2;
    // Four codes fill the 2 x 2 grid with x rising first and y falling from 2: A and B go to y =
    // 2, # and 1 to y = 1. '#' has no place in the index table, yet it is read back unchanged.
    dir.Write("hand_Step1.chr", "A\r\n B\t\n\n#  1");
    CCube codes, prev;
    codes.Allocate(1, 1, 1, 2, 1, 2);
    Read(m, prev, codes, 1, nullptr);
    EXPECT_EQ(codes[1][1][2], 'A');
    EXPECT_EQ(codes[1][2][2], 'B');
    EXPECT_EQ(codes[1][1][1], '#');
    EXPECT_EQ(codes[1][2][1], '1');
}
