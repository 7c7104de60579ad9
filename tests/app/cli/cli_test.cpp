// The real tavisk program as a child process: help, check, run, and the exit
// statuses and streams of each.
#include "support/inp_builder.h"
#include "support/temp_dir.h"
#include "tavisk_child.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A small model that solves in a moment.
InpBuilder Small()
{
    InpBuilder b;
    b.steps = 2;
    return b;
}

TEST(TaviskCli, HelpExplainsEveryCommand)
{
    TempDir dir;
    const TaviskResult top = Tavisk(dir, "--help");
    EXPECT_EQ(top.status, 0);
    EXPECT_TRUE(Has(top.out, "check")) << top.out;
    EXPECT_TRUE(Has(top.out, "run")) << top.out;

    const TaviskResult run = Tavisk(dir, "run --help");
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"MODEL.inp", "--quiet", "--verbose", "Exit status"})
        EXPECT_TRUE(Has(run.out, word)) << word << "\n" << run.out;
    const TaviskResult check = Tavisk(dir, "check --help");
    EXPECT_EQ(check.status, 0);
    EXPECT_TRUE(Has(check.out, "OFO1")) << check.out;

    // No command, or an unknown one: an error, not a silent success.
    EXPECT_NE(Tavisk(dir, "").status, 0);
    EXPECT_NE(Tavisk(dir, "solve model.inp").status, 0);
}

TEST(TaviskCli, CheckReadsAndEchoesAModel)
{
    TempDir dir;
    Small().WriteTo(dir.File("model.inp"));
    const TaviskResult r = Tavisk(dir, "check model.inp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(Has(r.out, "The Input File was Successfully Read")) << r.out;
    EXPECT_TRUE(Has(ReadFile(dir.File("model.out")), "  ROCK MASS PROPERTIES\n\n"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("model_Step2.chr")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("model.f1"))) << "check does not run the model";
}

TEST(TaviskCli, CheckOfABadInputFileExitsWithTheReadersResult)
{
    struct Case {
        const char* name;
        std::string text;
        int status;
        const char* message;
        bool ofo1;
    };
    InpBuilder badUnits = Small();
    badUnits.units = 5;
    InpBuilder negativeUnits = Small();
    negativeUnits.units = -1;
    const Case cases[] = {
        {"eleven seams", WithValue(Small().Text(), 2, 3, "11"), 2, "Can Only Specify up to 10 Different Seams - RI2b", true},
        {"unit system 5", badUnits.Text(), 2, "Can Only Specify a Unit Number from 0 to 3 - RI2c", true},
        {"unit system -1", negativeUnits.Text(), 1, "Unit Code Out of Range in Input File - PU1", false},
        {"empty file", "", 1, "Error in Reading Title - RI1a", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("model.inp", c.text);
        const TaviskResult r = Tavisk(dir, "check model.inp");
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.message)) << c.name << "\n" << r.err;
        EXPECT_EQ(Has(r.err, "The Input File was not the Correct Format - OFO1"), c.ofo1) << c.name << "\n" << r.err;
    }

    TempDir dir;
    const TaviskResult missing = Tavisk(dir, "check nowhere.inp");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Has(missing.err, "The model nowhere.inp does not exist - RI1c")) << missing.err;
}

TEST(TaviskCli, AnEchoThatCannotBeWrittenIsOfo2)
{
    TempDir dir;
    Small().WriteTo(dir.File("model.inp"));
    std::filesystem::create_directory(dir.File("model.out"));
    const TaviskResult r = Tavisk(dir, "check model.inp");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(Has(r.err, "Error in Opening Output File - PI1")) << r.err;
    EXPECT_TRUE(Has(r.err, "Could not Write the Output File - OFO2")) << r.err;
}

TEST(TaviskCli, ARelaxationFactorAboveTheStableBoundIsWarnedAbout)
{
    TempDir dir;
    InpBuilder b = Small();
    b.relax = 1.99; // the bound of the default model is about 1.75
    b.WriteTo(dir.File("model.inp"));
    const TaviskResult r = Tavisk(dir, "check model.inp");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Has(r.err, "OVER RELAXATION FACTOR")) << r.err;
    EXPECT_TRUE(Has(ReadFile(dir.File("model.out")), "OVER RELAXATION FACTOR"));
}

TEST(TaviskCli, RunSolvesAModelAndWritesNothingButErrorsToAPipe)
{
    TempDir dir;
    Small().WriteTo(dir.File("model.inp"));
    const TaviskResult r = Tavisk(dir, "run model.inp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << "standard error is not a terminal: no status line\n" << r.err;
    EXPECT_TRUE(Has(r.out, "Finished")) << r.out;
    EXPECT_TRUE(Has(ReadFile(dir.File("model.out")), "Total program running time was"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("model.f1")));
}

// --threads: the summary says how many threads ran; the result file is the
// same byte for byte (threading forced on this small grid); a negative count
// is refused.
TEST(TaviskCli, RunOnSeveralThreadsSaysSoAndWritesTheSameResults)
{
    setenv("TAVISK_FORCE_THREADS", "1", 1);
    std::string results[2];
    for (int n : {1, 2}) {
        TempDir dir;
        Small().WriteTo(dir.File("model.inp"));
        const TaviskResult r = Tavisk(dir, "run --threads " + std::to_string(n) + " model.inp");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, n == 1 ? "; 1 thread\n" : "; 2 threads\n")) << r.out;
        results[n - 1] = ReadFile(dir.File("model.f1"));
    }
    unsetenv("TAVISK_FORCE_THREADS");
    EXPECT_FALSE(results[0].empty());
    EXPECT_TRUE(results[0] == results[1]);

    TempDir dir;
    Small().WriteTo(dir.File("model.inp"));
    const TaviskResult negative = Tavisk(dir, "run --threads -1 model.inp");
    EXPECT_NE(negative.status, 0);
    EXPECT_TRUE(Has(negative.err, "the number of threads must be 0 (every core) or more, not -1")) << negative.err;
    EXPECT_LT(negative.err.size(), 200u) << negative.err; // no bound of 309 digits
}

// Mined-out elements whose convergence exceeds the seam thickness write an
// ES1a warning and a location line on every sweep: summarised per solve by
// default, listed with --verbose.
TEST(TaviskCli, RoofFloorContactWarningsAreSummarisedUnlessVerbose)
{
    TempDir dir;
    // A soft overburden over a thin seam: the opening closes completely.
    InpBuilder b;
    b.modulus = 1.0e9;
    b.materials = {{1, 1.0e8, 0.5e8, 0, 0, 0}};
    b.seams[0].thickness = 1.0;
    b.relax = 1.0;
    b.tol = 1.0e-4;
    b.steps = 1;
    b.WriteTo(dir.File("model.inp"));

    const TaviskResult quiet = Tavisk(dir, "run model.inp");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_FALSE(Has(quiet.out, "Material Strain Greater Than 1")) << quiet.out.substr(0, 500);
    EXPECT_TRUE(Has(quiet.out, "Step 1, Seam 1, Level 3: ")) << quiet.out;
    EXPECT_TRUE(Has(quiet.out, " ES1a warnings")) << quiet.out;

    const TaviskResult verbose = Tavisk(dir, "run model.inp --verbose");
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_TRUE(Has(verbose.out, "Material Strain Greater Than 1 in Element Stress Routine - ES1a\n"
                                 "i = "))
        << verbose.out.substr(0, 500);
    EXPECT_FALSE(Has(verbose.out, " ES1a warnings"));
}

TEST(TaviskCli, AnErrorDuringTheRunEndsWithItsStatus)
{
    TempDir dir;
    InpBuilder b = Small();
    b.code = [](int, int, int x, int y) { return (x == 3 && y == 3) ? '0' : 'A'; };
    b.WriteTo(dir.File("model.inp"));
    const TaviskResult r = Tavisk(dir, "run model.inp");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "Material Code Out of Range in Element Stress Routine - ES1")) << r.err;
}

TEST(TaviskCli, AResultFileCutShortFailsTheRunAndNamesTheFile)
{
    TempDir dir;
    Small().WriteTo(dir.File("model.inp"));
    std::filesystem::create_symlink("/dev/full", dir.File("model.f1"));
    const TaviskResult r = Tavisk(dir, "run model.inp");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(Has(r.err, "model.f1")) << r.err;
    EXPECT_FALSE(Has(r.out, "Finished")) << r.out;
}

TEST(TaviskCli, AQuietRunWritesNothingToStandardOutputButStillItsSummaryFile)
{
    TempDir loud, quiet;
    Small().WriteTo(loud.File("model.inp"));
    Small().WriteTo(quiet.File("model.inp"));
    const TaviskResult l = Tavisk(loud, "run model.inp");
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_TRUE(Has(l.out, "Finished")) << l.out;
    const TaviskResult q = Tavisk(quiet, "run model.inp --quiet");
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.out, "");
    const std::string summary = ReadFile(quiet.File("model_summary.txt"));
    EXPECT_FALSE(summary.empty());
    EXPECT_TRUE(Has(l.out, summary.substr(0, summary.find('\n')))) << "the quiet run's summary differs";
}

TEST(TaviskCli, AResultFileThatCannotBeOpenedIsReportedTheRunGoesOnAndEndsNonZero)
{
    TempDir dir;
    Small().WriteTo(dir.File("model.inp"));
    std::filesystem::create_directory(dir.File("model.f1"));
    const TaviskResult r = Tavisk(dir, "run model.inp --quiet");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, "Error in Opening Output File - PES1")) << r.err;
    EXPECT_TRUE(Has(r.err, "could not be written completely: model.f1")) << r.err;
    EXPECT_FALSE(Has(r.out, "Finished")) << r.out;
    // Both steps were solved and logged, and the report names the file.
    const std::string report = ReadFile(dir.File("model.out"));
    EXPECT_TRUE(Has(report, "Profile Information for Step 2\n\n"));
    EXPECT_TRUE(Has(report, "could not be written completely: model.f1")) << report;
}

} // namespace
