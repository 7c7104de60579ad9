// PrintInput: the echo byte for byte against hand-written reports, and its
// failures.
#include "input/model_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The folder comes from TAVISK_SOURCE_DIR, so a fixture is found whatever the working directory of
// the test run is.
std::string Fixture(const std::string& name)
{
    return ReadFile(std::string(TAVISK_SOURCE_DIR) + "/tests/input/data/" + name);
}

// Reads and echoes a fixture model copied into a temporary folder.
struct EchoedFixture : ReadModel {
    // Stays -1 when the read fails, so a test that expects 0 here fails as well instead of going
    // on as if a report had been printed.
    int printed = -1;
    explicit EchoedFixture(const std::string& name)
    {
        const std::string text = Fixture(name + ".inp");
        // These checks are EXPECT and not ASSERT because GoogleTest's ASSERT macros return from
        // the function, which a constructor does not allow.
        EXPECT_FALSE(text.empty()) << name;
        Read(text);
        EXPECT_EQ(result, 0) << (errors.empty() ? "" : errors[0]);
        if (result == 0) printed = Print();
    }
    // Reads the file again at each call, so after a second Print it gives the newer report.
    std::string Report() const { return ReadFile(model.m_outputPath); }
};

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

TEST(PrintInput, FullEchoWithOffSeamGridAndFault)
{
    EchoedFixture e("echo_full");
    EXPECT_EQ(e.printed, 0);
    EXPECT_TRUE(e.notices.boxes.empty());
    EXPECT_EQ(e.model.m_outputPath, e.dir.File("model.out"));
    // Compares the whole report, so a changed blank, line end or number format anywhere in the
    // echo shows up here.
    EXPECT_EQ(e.Report(), Fixture("echo_full.out"));
    // The grid holds the last step's codes again.
    EXPECT_EQ(e.model.m_codes[2][1][1], '1');
    EXPECT_EQ(e.model.m_codes[2][5][1], 'A');
    EXPECT_EQ(e.model.m_codes[1][20][10], 'B');
}

TEST(PrintInput, PlainEchoGoesFromBoundariesStraightToTheMaps)
{
    EchoedFixture e("echo_plain");
    EXPECT_EQ(e.printed, 0);
    EXPECT_EQ(e.Report(), Fixture("echo_plain.out"));
    // The map heading must follow the west boundary after one blank line, which leaves no room for
    // an off-seam or fault section.
    EXPECT_NE(e.Report().find("  THE WEST BOUNDARY CONDITION  -- 0\n\n     FINE MESH, STEP = 1, SEAM = 1\n\n"),
              std::string::npos);
}

TEST(PrintInput, FaultParallelToYPrintsTheXGridLinesFirst)
{
    ModelText t;
    // The twelfth value, 1, switches the fault on; without it no fault line is expected after the
    // boundary line.
    t.control = "1.8,0.001,1000,1,1,0,0,0,0,0,0,1,0";
    t.fault = "1,6,10,5,1";
    ReadModel r(t.Text());
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.Print(), 0);
    EXPECT_NE(ReadFile(r.model.m_outputPath)
                  .find("  FAULT CALCULATION DETAILS\n\n"
                        "  FAULT IS PARALLEL TO THE Y AXIS \n"
                        "  BETWEEN X GRID LINES 5 and 6 \n"
                        "  AND EXTENDS FROM Y GRID LINE 1 to 10 \n\n"
                        "     FINE MESH, STEP = 1, SEAM = 1\n\n"),
              std::string::npos);
}

TEST(PrintInput, UnknownMaterialTypeIsReportedAndSkipped)
{
    EchoedFixture e("echo_full");
    // The type array counts from 0, so index 1 is the material that the report calls number 2.
    e.model.m_materialType[1] = 9; // only a damaged model can hold it
    e.notices.boxes.clear();
    EXPECT_EQ(e.Print(), 0);
    EXPECT_EQ(e.notices.boxes, std::vector<std::string>{"Invalid Material Type - Must Be Between 1 and 6 - PI3\n"});
    const std::string report = e.Report();
    EXPECT_EQ(report.find("  Material Number     -- 2\n"), std::string::npos);
    // Material 3 follows the last line of material 1 directly: the bad entry leaves neither a
    // heading nor an extra blank line.
    EXPECT_NE(report.find("  Shear Modulus       --       120000\n\n  Material Number     -- 3\n"), std::string::npos);
}

TEST(PrintInput, DeletedStepFileFailsAfterTheStepsBeforeIt)
{
    ModelText t;
    t.control = "1.8,0.001,1000,1,3";
    t.codes = std::string(300, 'A');
    ReadModel r(t.Text());
    ASSERT_EQ(r.result, 0);
    // The read left one code file per step, and Print takes each step's map from its file, so
    // removing the second one stops the echo in the middle.
    std::filesystem::remove(StepCodeFileName(r.model, 2));
    EXPECT_EQ(r.Print(), 4);
    EXPECT_EQ(r.errors, std::vector<std::string>{"Could Not Open Temporary File with Seam Codes - PI4"});
    EXPECT_EQ(r.detail, "Could not Write the Output File - OFO2");
    const std::string report = ReadFile(r.model.m_outputPath);
    EXPECT_EQ(Count(report, "     FINE MESH, STEP = 1, SEAM = 1\n\n"), 1u);
    // Step 2's heading must be absent, so its file has to be opened before the heading is written.
    EXPECT_EQ(Count(report, "FINE MESH, STEP = 2"), 0u);
    // Twelve characters are the last row of ten codes, its line end and the blank line after the
    // map.
    EXPECT_EQ(report.substr(report.size() - 12), "AAAAAAAAAA\n\n"); // step 1's map is complete
}

TEST(PrintInput, ShortStepFileFails)
{
    ReadModel r(ModelText().Text());
    ASSERT_EQ(r.result, 0);
    // One code short of the 10 x 10 grid, and without the line ends that the reader writes after
    // each row.
    r.dir.Write("model_Step1.chr", std::string(99, 'A'));
    EXPECT_EQ(r.Print(), 4);
    EXPECT_EQ(r.errors, std::vector<std::string>{"Error reading the fine mesh codes - PI4\n"});
}

TEST(PrintInput, ReportThatCannotBeCreatedOrWritten)
{
    {
        ReadModel r(ModelText().Text());
        ASSERT_EQ(r.result, 0);
        // A folder that already has the report's name makes opening the file fail.
        std::filesystem::create_directory(r.dir.File("model.out"));
        EXPECT_EQ(r.Print(), 1);
        EXPECT_EQ(r.errors, std::vector<std::string>{"Error in Opening Output File - PI1\n"});
    }
    {
        ReadModel r(ModelText().Text());
        ASSERT_EQ(r.result, 0);
        // On Linux /dev/full can be opened, but writes to it fail for lack of space, so this
        // reaches the write error and not PI1.
        std::filesystem::create_symlink("/dev/full", r.dir.File("model.out"));
        const int result = r.Print();
        EXPECT_NE(result, 0);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_NE(r.errors[0].find(r.dir.File("model.out")), std::string::npos) << r.errors[0];
    }
}

TEST(PrintInput, EveryBundledExampleReadsAndEchoes)
{
    // Copied to a temporary folder: the step code files and the report are
    // written next to the input file.
    int examples = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(TAVISK_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() != ".inp") continue;
        SCOPED_TRACE(entry.path().string());
        ++examples;
        ReadModel r(ReadFile(entry.path().string()));
        EXPECT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0]);
        // A failed read leaves no code grid to echo; skipping it lets the remaining examples still
        // be checked.
        if (r.result != 0) continue;
        EXPECT_EQ(r.Print(), 0);
        EXPECT_TRUE(r.notices.boxes.empty());
        const std::string report = ReadFile(r.model.m_outputPath);
        // One map is due per seam and step, so 2 steps of 3 seams must give 6 headings.
        EXPECT_EQ(Count(report, "     FINE MESH, STEP = "),
                  static_cast<std::size_t>(r.model.m_numSteps * r.model.m_numSeams));
    }
    // Without this the test would pass with nothing checked if the folder held no input files.
    EXPECT_GT(examples, 0);
}
