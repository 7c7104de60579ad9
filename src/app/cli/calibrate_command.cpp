// tavisk calibrate DESCRIPTION.toml --depth H --seam-height h --panel-width W
// ...: the lamination thickness and gob stiffness that make a single panel's
// side abutment match the abutment rules; the report, the abutment profile
// (PREFIX.csv, PREFIX.png) and, with --write, the values in the description.
#include "app/cli/commands.h"

#include "app/cli/stop_signals.h"
#include "app/render/plot_command.h"
#include "build/description.h"
#include "calibrate/calibrate.h"
#include "calibrate/description_edit.h"
#include "core/fatal_error.h"
#include "core/run_interrupted.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

namespace {

struct CalibrateOptions {
    std::string description;
    tavisk::calibrate::CalibrationRequest request;
    double extent = 0, gobLoad = 0;
    CLI::Option* extentOption = nullptr;
    CLI::Option* gobLoadOption = nullptr;
    std::string prefix;
    bool write = false, quiet = false;
};

// Exit status of a calibration that ran but did not meet its targets.
constexpr int kNotConverged = 2;

std::string DefaultPrefix(const std::string& description)
{
    const std::filesystem::path p(description);
    return (p.parent_path() / (p.stem().string() + "_calibration")).string();
}

int RunCalibrateCommand(CalibrateOptions o)
{
    using namespace tavisk::calibrate;
    if (o.extentOption->count() > 0) o.request.extent = o.extent;
    if (o.gobLoadOption->count() > 0) o.request.gobShare = o.gobLoad;
    try {
        // The text as calibrated: --write refuses if any of it changes meanwhile.
        const std::string textRead = o.write ? DescriptionText(o.description) : std::string();
        const tavisk::build::Description description = tavisk::build::ReadDescription(o.description);
        if (o.write && DescriptionText(o.description) != textRead)
            throw FatalError(o.description + ": changed while it was being read: nothing calibrated (try again)\n", 1);
        // Ctrl-C or SIGTERM ends the calibration after the run in hand, so
        // that its working folder is removed on the way out.
        const StopSignals stopSignals;
        auto stopIfSignalled = [] {
            if (const int signal = StopSignals::Noted(); signal != 0)
                throw RunInterrupted(std::string("the calibration was interrupted by ") +
                                         (signal == SIGINT ? "SIGINT (Ctrl-C)" : "SIGTERM") + " - RM4\n",
                                     128 + signal);
        };
        const bool quiet = o.quiet;
        CalibrationLog log = [quiet, stopIfSignalled](const std::string& line) {
            if (!quiet) std::cerr << "tavisk calibrate: " << line << std::endl;
            stopIfSignalled();
        };
        const CalibrationResult result = Calibrate(description, o.request, log);
        stopIfSignalled();
        std::cout << CalibrationReport(result);
        const auto [csv, png] = WriteProfileFiles(AbutmentProfile(result), o.prefix.empty() ? DefaultPrefix(o.description) : o.prefix);
        std::cout << "Abutment profile: " << csv << ", " << png << "\n";
        if (!result.converged) return kNotConverged;
        if (o.write) {
            WriteCalibration(o.description, textRead, result);
            std::cout << "Wrote the calibrated lamination and gob values into " << o.description << "\n";
        }
        return 0;
    } catch (const FatalError& e) {
        std::cout.flush();
        std::cerr << "tavisk calibrate: " << e.Message();
        if (e.Message().empty() || e.Message().back() != '\n') std::cerr << "\n";
        return e.Status() != 0 ? e.Status() : 1;
    }
}

} // namespace

void AddCalibrateCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* cmd = app.add_subcommand(
        "calibrate",
        "Calibrate a model description's lamination thickness and gob stiffness on a single longwall\n"
        "panel: its side-abutment extent (the width from the rib holding 90 % of the abutment load) is\n"
        "matched to 5 sqrt(H) ft and the gob's share of the cover load to the abutment-angle concept.\n"
        "Reports the calibrated values, the values reached and their sensitivity, and writes the\n"
        "abutment profile PREFIX.csv and PREFIX.png.  Lengths and stresses in the description's units.");
    auto o = std::make_shared<CalibrateOptions>();
    auto& r = o->request;
    cmd->add_option("DESCRIPTION.toml", o->description, "The model description")->required();
    cmd->add_option("--depth", r.section.depth, "Cover depth H of the panel")->required()->type_name("H");
    cmd->add_option("--seam-height", r.section.seamHeight, "Mined seam height")->required()->type_name("h");
    cmd->add_option("--panel-width", r.section.panelWidth, "Panel width (rib to rib)")->required()->type_name("W");
    cmd->add_option("--coal", r.section.coal, "The coal material (default: the first seam's fill)")->type_name("NAME");
    cmd->add_option("--gob", r.section.gob, "The gob material (default: the only gob material)")->type_name("NAME");
    cmd->add_option("--abutment-angle", r.abutmentAngle, "Abutment angle in degrees from the vertical (default 21)")
        ->type_name("DEG");
    o->extentOption = cmd->add_option("--extent", o->extent, "Target extent instead of 5 sqrt(H) ft")->type_name("D");
    o->gobLoadOption = cmd->add_option("--gob-load", o->gobLoad,
                                       "Target share (0..1) of the cover load over the panel that the gob carries,\n"
                                       "instead of the abutment-angle rule")
                           ->type_name("F");
    cmd->add_option("--tolerance", r.tolerance, "Relative tolerance of both targets (default 0.02)")->type_name("T");
    cmd->add_option("--max-runs", r.maxRuns, "Runs of the section allowed for the search (default 40)")->type_name("N");
    cmd->add_option("--element", r.section.element, "Element width of the section (default: a tenth of the extent)")
        ->type_name("E");
    cmd->add_option("-o,--output", o->prefix,
                    "Prefix of the profile files (default: DESCRIPTION_calibration next to the description)")
        ->type_name("PREFIX");
    cmd->add_flag("--write", o->write,
                  "Put the calibrated lamination and gob values into the description, changing only those\n"
                  "values' text (comments and layout kept; the file is replaced atomically)");
    cmd->add_flag("-q,--quiet", o->quiet, "Do not log every run of the section on standard error");
    cmd->footer("Each run of the section is logged on standard error.  Exit status: 0 when both targets were met\n"
                "(and, with --write, the description was updated); 1 for bad input (a missing or unknown\n"
                "material, sizes that are not positive, a description that does not read) or a run that failed;\n"
                "2 when the calibration did not converge, or its best fit lies on a bound of the plausible\n"
                "ranges (the report names the parameter, the value it wanted and the range): the best values\n"
                "and the reason are reported and nothing is written into the description.");
    cmd->callback([o, &context] { context.exitStatus = RunCalibrateCommand(*o); });
}
