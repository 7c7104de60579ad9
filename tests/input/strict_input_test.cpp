// Strict reading of the input file: every number whole and finite, every
// required value present, nothing after the last value, every value within
// its valid range; and a file that never ends.
#include "input/model_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// A case is one edit to an otherwise valid ModelText, so a refusal can be traced to that edit
// alone.
struct StrictCase {
    const char* name;
    std::function<void(ModelText&)> change;
    // For a refused file this is the status the reader ends with, and it matches the digit in the
    // tag: 4 goes with RI4x and RI4v.
    int result;       // 0: the file is valid
    // In the table a final x marks a value that is missing or cannot be read as the number
    // required, and a final v marks one that was read but lies outside its valid range.
    const char* tag;  // the message's tag
    const char* words; // a part of the message that names what was wrong
};

// The tag of a message "... - TAG\n".
std::string TagOf(const std::string& message)
{
    // The search runs from the end because the message text may hold a dash of its own. For "bad
    // value - RI2v\n" it finds the last " - ", skips its three characters and keeps "RI2v\n", from
    // which the line break is then removed.
    const auto dash = message.rfind(" - ");
    // A message without a tag gives an empty string, which matches no refused case in the table.
    if (dash == std::string::npos) return {};
    std::string tag = message.substr(dash + 3);
    while (!tag.empty() && (tag.back() == '\n' || tag.back() == '\r')) tag.pop_back();
    return tag;
}

TEST(StrictInput, EveryMalformedOrMeaninglessValueIsRefusedNamingItsField)
{
    // The defaults of ModelText supply the lines that a case does not replace. The last group
    // holds valid files, which guard against a reader that has become too strict.
    const StrictCase cases[] = {
        // Numbers that used to be read in part.
        {"letter O for zeros", [](ModelText& t) { t.host = "0.25,2OOOOOO,10,1,0,0"; }, 2, "RI2x",
         "value 2 (modulus of elasticity): \"2OOOOOO\" is not a finite decimal number"},
        {"letter O inside a fraction",
         [](ModelText& t) { t.materialLines = {"2,1350,0.0042O4,270,0.018,0.33"}; }, 4, "RI4x",
         "value 3 (Peak Strain): \"0.0042O4\""},
        {"trailing letters", [](ModelText& t) { t.materialLines = {"1,2e10abc,0"}; }, 4, "RI4x", "\"2e10abc\""},
        {"thousands comma shifts the line", [](ModelText& t) { t.seams = {"0,0,-12,000,6"}; }, 6, "RI6x",
         "thousands comma"},
        {"missing value", [](ModelText& t) { t.grid = "10,10,10"; }, 5, "RI5x",
         "value 4 (stress gradient): the value is missing"},
        {"empty value", [](ModelText& t) { t.bc = "0,,0,0"; }, 8, "RI8x", "value 2 (east boundary condition)"},
        {"fraction in a count", [](ModelText& t) { t.control = "1.8,0.001,1000.5,1,1"; }, 7, "RI7x",
         "not a whole number"},
        {"nan", [](ModelText& t) { t.control = "1.8,nan,1000,1,1"; }, 7, "RI7x", "\"nan\""},
        {"inf", [](ModelText& t) { t.host = "0.25,inf,10,1,0,0"; }, 2, "RI2x", "\"inf\""},
        {"1e400 overflows", [](ModelText& t) { t.host = "0.25,1e400,10,1,0,0"; }, 2, "RI2x", "\"1e400\""},
        // Values that make the calculation meaningless.
        {"Poisson's ratio 1", [](ModelText& t) { t.host = "1,1000000,10,1,0,0"; }, 2, "RI2v", "Poisson's ratio"},
        {"Poisson's ratio -1", [](ModelText& t) { t.host = "-1,1000000,10,1,0,0"; }, 2, "RI2v", "(-1, 0.5)"},
        {"Poisson's ratio 0.6", [](ModelText& t) { t.host = "0.6,1000000,10,1,0,0"; }, 2, "RI2v", "0.6"},
        {"modulus 0", [](ModelText& t) { t.host = "0.25,0,10,1,0,0"; }, 2, "RI2v", "modulus of elasticity"},
        {"layer thickness 0", [](ModelText& t) { t.host = "0.25,1000000,0,1,0,0"; }, 2, "RI2v", "layer thickness"},
        {"layer thickness 1e-300", [](ModelText& t) { t.host = "0.25,1000000,1e-300,1,0,0"; }, 2, "RI2v",
         "1e-300"},
        {"layer thickness negative", [](ModelText& t) { t.host = "0.25,1000000,-10,1,0,0"; }, 2, "RI2v",
         "layer thickness"},
        {"coal set switch 2", [](ModelText& t) { t.host = "0.25,1000000,10,1,0,2"; }, 2, "RI2v", "0 or 1"},
        {"element width negative", [](ModelText& t) { t.grid = "-10,10,10,1.1"; }, 5, "RI5v", "element width"},
        {"element width tiny", [](ModelText& t) { t.grid = "1e-9,10,10,1.1"; }, 5, "RI5v", "element width"},
        {"stress gradient 0", [](ModelText& t) { t.grid = "10,10,10,0"; }, 5, "RI5v", "stress gradient"},
        {"negative seam thickness", [](ModelText& t) { t.seams = {"0,0,-500,-6"}; }, 6, "RI6v", "seam thickness"},
        {"seam above the ground", [](ModelText& t) { t.seams = {"0,0,500,6"}; }, 6, "RI6v", "seam elevation Z"},
        {"relaxation factor 0", [](ModelText& t) { t.control = "0,0.001,1000,1,1"; }, 7, "RI7v", "(0, 2)"},
        {"relaxation factor 2", [](ModelText& t) { t.control = "2,0.001,1000,1,1"; }, 7, "RI7v",
         "over-relaxation factor"},
        {"relaxation factor -1", [](ModelText& t) { t.control = "-1,0.001,1000,1,1"; }, 7, "RI7v", "-1"},
        {"convergence 0", [](ModelText& t) { t.control = "1.8,0,1000,1,1"; }, 7, "RI7v", "convergence criterion"},
        {"convergence negative", [](ModelText& t) { t.control = "1.8,-1e-3,1000,1,1"; }, 7, "RI7v",
         "convergence criterion"},
        {"iteration limit 0", [](ModelText& t) { t.control = "1.8,0.001,0,1,1"; }, 7, "RI7v",
         "maximum number of iterations"},
        {"option switch 2", [](ModelText& t) { t.control = "1.8,0.001,1000,1,1,0,0,0,2"; }, 7, "RI7v",
         "safety factor switch"},
        {"off-seam block width 0",
         [](ModelText& t) {
             // The seventh control value asks for one off-seam plane. Without it the file would
             // have no use for an off-seam line, and the zero width would not be tested.
             t.control = "1.8,0.001,1000,1,1,0,1";
             t.offSeam = "12,0,4,3,0,0,-100";
         },
         9, "RI9v", "off-seam block width"},
        {"off-seam elevation not a number",
         [](ModelText& t) {
             // The elevation ends in two letters O, so it fails as a number (RI9x) before its
             // range matters, unlike the zero width above (RI9v).
             t.control = "1.8,0.001,1000,1,1,0,1";
             t.offSeam = "12,50,4,3,0,0,-1OO";
         },
         9, "RI9x", "off-seam plane elevation Z"},
        // Material laws.
        {"negative peak stress", [](ModelText& t) { t.materialLines = {"2,-1350,0.0045,270,0.018,0.33"}; }, 4,
         "RI4v", "Peak Stress"},
        {"zero peak strain", [](ModelText& t) { t.materialLines = {"3,1350,0,100,0.3"}; }, 4, "RI4v",
         "Peak Strain"},
        {"residual strain at the peak strain",
         [](ModelText& t) { t.materialLines = {"2,1350,0.0045,270,0.0045,0.33"}; }, 4, "RI4v", "Residual Strain"},
        {"strain-hardening gob with equal moduli", [](ModelText& t) { t.materialLines = {"5,6e6,6e6,2e7,1,0.25"}; },
         4, "RI4v", "Final Modulus at Peak Stress"},
        {"negative gob height factor", [](ModelText& t) { t.materialLines = {"6,50000,0,-1.5"}; }, 4, "RI4v",
         "Gob Height Factor"},
        {"law value left off", [](ModelText& t) { t.materialLines = {"2,1350,0.0045,270"}; }, 4, "RI4x",
         "Residual Strain"},
        // Valid variants.
        {"trailing empty values as spreadsheets write them",
         [](ModelText& t) { t.grid = "10,10,10,1.1,,, "; }, 0, "", ""},
        {"blanks around values and exponents", [](ModelText& t) { t.host = " 0.25 , 1.0e6 ,10, 1,0,0"; }, 0, "",
         ""},
        {"unused law values and options may be left off",
         [](ModelText& t) {
             // The material has only its type and first value, and the control line stops after
             // five of its thirteen values.
             t.materialLines = {"1,300000"};
             t.control = "1.8,0.001,1000,1,1";
         },
         0, "", ""},
    };
    for (const StrictCase& c : cases) {
        // All cases share the same checks, so the trace is what tells which one failed.
        SCOPED_TRACE(c.name);
        // A new text and a new model for every case keep one edit from reaching the next.
        ModelText t;
        c.change(t);
        ReadModel r(t.Text());
        EXPECT_EQ(r.result, c.result);
        if (c.result == 0) {
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
            // The checks below are for refused files and would fail on a valid one.
            continue;
        }
        // This has to be a fatal assertion, since front() on an empty list is undefined. The count
        // of one also shows that a refusal is reported once, without follow-up errors.
        ASSERT_EQ(r.errors.size(), 1u);
        const std::string& message = r.errors.front();
        EXPECT_EQ(TagOf(message), c.tag) << message;
        // Only a part of the message is compared, so the rest of its wording may change without
        // breaking the table.
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        // Nothing that a run or a map could take for the model's files.
        EXPECT_FALSE(r.model.m_codes.Held());
        EXPECT_FALSE(std::filesystem::exists(StepCodeFileName(r.model, 1)));
    }
}

TEST(StrictInput, MessagesCountTheFilesOwnLines)
{
    // With coal set lines the roles and the file's line numbers differ.
    ModelText t;
    // The sixth value switches the coal set lines on, which adds a line after the host line and
    // one per coal set after the materials.
    t.host = "0.25,1000000,10,1,0,1";
    t.line2a = {"anything"};
    t.materials = "1,1";
    // The contents of coal set lines are skipped, so any text will do.
    t.coalSets = {"anything"};
    t.grid = "10,10,10,x";
    ReadModel r(t.Text());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("Line 7 of the input file (the Grid line), value 4"), std::string::npos)
        << r.errors[0];
}

TEST(StrictInput, AnEndlessFileIsRefusedInsteadOfExhaustingTheMemory)
{
    ReadModel r;
    // Reading /dev/zero yields zero bytes without a line break or an end, so a reader that waits
    // for either would keep growing its buffer. The link gives the device an ordinary .inp name.
    std::filesystem::create_symlink("/dev/zero", r.dir.File("endless.inp"));
    r.model.SetInputPath(r.dir.File("endless.inp"));
    std::string message;
    EXPECT_EQ(InputStatus([&] { ReadInput(r.model); }, &message), 1);
    // Status 1 is shared with other refusals, such as the one for the file name below, so the tag
    // is what shows that the reason was the endless file.
    EXPECT_EQ(TagOf(message), "RI1d") << message;
}

TEST(StrictInput, AnInputFileNamedLikeAnOutputIsRefusedBeforeAnythingIsWritten)
{
    // Output names are built from the input name without its extension, so an input with one of
    // these extensions would be its own output.
    for (const char* name : {"model.out", "model.f1", "model.tpo", "model.run"}) {
        SCOPED_TRACE(name);
        ReadModel r;
        ModelText t;
        // The text is valid, which leaves the file name as the only reason for a refusal.
        r.dir.Write(name, t.Text());
        r.model.SetInputPath(r.dir.File(name));
        std::string message;
        EXPECT_EQ(InputStatus([&] { ReadInput(r.model); }, &message), 1);
        EXPECT_EQ(TagOf(message), "RI1b") << message;
        // Opening the file for writing would already have emptied it, so comparing the contents
        // catches a refusal that comes too late.
        EXPECT_EQ(ReadFile(r.dir.File(name)), t.Text()) << "the input file was overwritten";
    }
}

} // namespace
