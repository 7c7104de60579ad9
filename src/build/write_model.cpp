#include "build/write_model.h"

#include "core/atomic_file.h"
#include "core/fatal_error.h"
#include "core/model_dat.h"
#include "input/read_input.h"
#include "input/step_code_set.h"
#include "input/write_input.h"

#include "build/output_check.h"
#include "build/raster.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <optional>

namespace tavisk::build {

namespace {

std::string Shortest(double v)
{
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// Through a temporary file renamed into place: a failure leaves the
// previous file as it was.
void WriteText(const std::string& path, const std::string& text)
{
    if (const std::string why = WriteFileAtomically(path, text); !why.empty())
        throw FatalError("Could not write " + path + ": " + why + " - MB4\n", 1);
}

} // namespace

StepCodes CodesOf(const BuiltModel& b)
{
    const int N = static_cast<int>(b.codes.size()), S = static_cast<int>(b.description.seams.size());
    StepCodes codes(N, S, b.numX, b.numY);
    for (int n = 1; n <= N; ++n)
        for (int s = 1; s <= S; ++s) {
            const CodeGrid& g = b.codes[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(s - 1)];
            for (int x = 1; x <= b.numX; ++x)
                for (int y = 1; y <= b.numY; ++y) codes.At(n, s, x, y) = g.At(x, y);
        }
    return codes;
}

namespace {

// MODEL_stages.txt beside MODEL.inp.  A model without stages leaves none (an
// old one would name the stages of another schedule).
void WriteStages(const BuiltModel& b, const std::string& inputPath)
{
    const std::string path = StagesPath(inputPath);
    const std::string text = StagesText(b);
    if (!text.empty()) WriteText(path, text);
    else if (ReplaceableFileProblem(path).empty()) std::filesystem::remove(path);
}

} // namespace

std::string StagesText(const BuiltModel& b)
{
    std::string text = "# step, loading stage: from the schedule of " + b.description.path + "\n";
    bool any = false;
    for (std::size_t n = 0; n < b.description.steps.size(); ++n) {
        const std::vector<std::string>& tags = b.description.steps[n].tags;
        if (tags.empty()) continue;
        any = true;
        text += std::to_string(n + 1) + ",";
        for (std::size_t k = 0; k < tags.size(); ++k) text += (k ? "; " : " ") + tags[k];
        text += "\n";
    }
    return any ? text : std::string();
}

std::string FieldCoalsText(const BuiltModel& b)
{
    std::string text = "# material, in-situ strength S1, local seam height (the input file's units): from " +
                       b.description.path + "\n";
    // The materials of each coal's zone rule: its core, rings, corner and
    // diagonals.  (The variants of seam-height classes are not among them:
    // their pillars get no empirical strength.)
    std::map<int, const CoalFieldData*> of;
    for (const Description::FieldCoal& fc : b.description.fieldCoals)
        for (const ZoneRule& z : b.description.zones) {
            if (z.coal != fc.core) continue;
            of[z.coal] = &fc.data;
            for (int m : z.rings) of[m] = &fc.data;
            for (int m : z.diagonals) of[m] = &fc.data;
            if (z.corner >= 0) of[z.corner] = &fc.data;
        }
    bool any = false;
    for (const auto& [m, f] : of) {
        any = true;
        text += std::to_string(m + 1) + ", " + Shortest(f->strength) + ", " + Shortest(f->seamHeight) + "\n";
    }
    return any ? text : std::string();
}

namespace {

// MODEL_field_coal.txt beside MODEL.inp, removed for a model without such
// coal (an old one would give another model's strengths).
void WriteFieldCoals(const BuiltModel& b, const std::string& inputPath)
{
    const std::filesystem::path in(inputPath);
    const std::string path = (in.parent_path() / (in.stem().string() + "_field_coal.txt")).string();
    const std::string text = FieldCoalsText(b);
    if (!text.empty()) WriteText(path, text);
    else if (ReplaceableFileProblem(path).empty()) std::filesystem::remove(path);
}

} // namespace

std::string StagesPath(const std::string& inputPath)
{
    const std::filesystem::path in(inputPath);
    return (in.parent_path() / (in.stem().string() + "_stages.txt")).string();
}

std::string TopPath(const std::string& inputPath)
{
    return std::filesystem::path(inputPath).replace_extension(".top").string();
}

std::string DefaultInputPath(const std::string& descriptionPath)
{
    return std::filesystem::path(descriptionPath).replace_extension(".inp").string();
}

bool IsDescriptionPath(const std::string& path)
{
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".toml") == 0;
}

std::string TopFileText(const BuiltModel& b)
{
    const TopographyDef& t = *b.description.topography;
    const std::string where = t.where.Text();
    const Description& d = b.description;
    const double toUser = 1.0 / d.units.lengthToFile; // rasters are georeferenced in the description's length unit
    // Both rasters must hold every block centre; checked before any is sampled.
    const double cx0 = (t.x + 0.5 * t.block) * toUser, cx1 = (t.x + (t.numX - 0.5) * t.block) * toUser;
    const double cy0 = (t.y + 0.5 * t.block) * toUser, cy1 = (t.y + (t.numY - 0.5) * t.block) * toUser;
    const Raster dem = Raster::Open(t.dem, "the DEM", where);
    dem.Cover(cx0, cx1, cy0, cy1);
    std::optional<Raster> seamGrid;
    if (!t.seamElevation.empty()) {
        seamGrid = Raster::Open(t.seamElevation, "the seam-elevation grid", where);
        seamGrid->Cover(cx0, cx1, cy0, cy1);
    }

    const double depth1 = -d.seams[0].z; // the datum: the flat ground of the model
    std::string text = "1," + std::to_string(t.numX * t.numY) + ", " + Shortest(t.block) + ", " +
                       std::to_string(t.numX) + ", " + std::to_string(t.numY) + ", " + Shortest(t.x) + ", " +
                       Shortest(t.y) + ", " + Shortest(depth1) + "\n";
    text += "Ground surface of " + d.title + ", resampled from " + std::filesystem::path(t.dem).filename().string();
    if (seamGrid) text += " less " + std::filesystem::path(t.seamElevation).filename().string();
    text += "\nHeights above seam 1; block column outer, block row inner\n";
    for (int i = 1; i <= t.numX; ++i)
        for (int j = 1; j <= t.numY; ++j) {
            const double x = (t.x + (i - 0.5) * t.block) * toUser, y = (t.y + (j - 0.5) * t.block) * toUser;
            const std::string block = "topographic block (" + std::to_string(i) + ", " + std::to_string(j) + ")";
            const double surface = dem.Bilinear(x, y, block);
            double height = (surface - t.datum) * t.demToFile + depth1;
            if (seamGrid) {
                // The local cover replaces the nominal depth of seam 1.
                const double seam = seamGrid->Bilinear(x, y, block);
                height = (surface - seam) * t.demToFile;
                if (!(height > 0)) {
                    char text2[200];
                    std::snprintf(text2, sizeof text2, ": seam 1 lies at or above the ground surface at %s (surface %g, seam %g)",
                                  block.c_str(), surface, seam);
                    throw FatalError(where + text2 + " in " + t.seamElevation + " - MB2\n", 1);
                }
            }
            // The reader takes at most 12 characters per value.
            char value[64];
            std::snprintf(value, sizeof value, "%.4f", height);
            if (std::strlen(value) > 12)
                throw FatalError(where + ": the height " + value + " of " + block +
                                     " does not fit the .top file's 12 characters - MB2\n",
                                 1);
            text += std::string(value) + "\n";
        }
    return text;
}

void WriteBuiltModel(const BuiltModel& b, const std::string& inputPath)
{
    // Every writer of a built model (build, run, the window) is held to the
    // same outputs: never an input, a link, a device or a run's own name.
    if (const std::string why = BuildOutputProblem(b.description.path, inputPath, b.description.topography.has_value());
        !why.empty())
        throw FatalError(b.description.path + ": " + why + "; nothing written - MB4\n", 1);
    CModelDat model;
    FillModel(b, model);
    const StepCodes codes = CodesOf(b);
    std::string topText;
    if (b.description.topography) topText = TopFileText(b); // before anything is written

    // The input file is checked by the reader while it is still the
    // temporary file, so a file that does not read back never replaces the
    // previous one (and nothing is deleted).
    const std::string inputText = InputText(model, codes);
    auto readBack = [&](const std::string& temp) -> std::string {
        CModelDat back;
        StepCodes backCodes;
        std::string message;
        try {
            ReadModelFile(back, temp, &backCodes);
            if (!(backCodes == codes)) message = "the codes read back differ from those written";
        } catch (const FatalError& e) {
            message = e.Message();
            if (message.empty()) message = "status " + std::to_string(e.Status());
        }
        if (message.empty()) return {};
        for (std::size_t at; (at = message.find(temp)) != std::string::npos;) message.replace(at, temp.size(), inputPath);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        return "the input file written from the description does not read back (" + message +
               "); the previous file is unchanged";
    };
    if (const std::string why = WriteFileAtomically(inputPath, inputText, readBack); !why.empty())
        throw FatalError("Could not write " + inputPath + ": " + why + " - MB4\n", 1);
    if (!topText.empty()) WriteText(TopPath(inputPath), topText);
    WriteStages(b, inputPath);
    WriteFieldCoals(b, inputPath);
}

} // namespace tavisk::build
