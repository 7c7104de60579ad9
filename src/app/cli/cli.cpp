#include "app/cli/cli.h"

#include "app/cli/commands.h"
#include "core/fatal_error.h"
#include "core/version.h"

#include <cstdio>
#include <exception>
#include <string>
#include <iterator>
#include <new>

namespace {

// Every command of the program, in the order `tavisk --help` lists them.
const CommandAdder kCommands[] = {
#ifdef TAVISK_HAVE_BUILD
    AddBuildCommand,
#endif
#ifdef TAVISK_HAVE_CALIBRATE
    AddCalibrateCommand,
#endif
    AddCheckCommand,
    AddRunCommand,
#ifdef TAVISK_HAVE_RENDER
    AddPlotCommand,
    AddExportCommand,
    AddProfileCommand,
#endif
    AddPillarsCommand,
    AddSummaryCommand,
#ifdef TAVISK_HAVE_STUDY
    AddStudyCommand,
#endif
};

std::string CommandName(const CLI::App& app)
{
    return app.get_subcommands().empty() ? std::string() : app.get_subcommands().front()->get_name();
}

} // namespace

int RunTavisk(int argc, char** argv)
{
    CLI::App app{"Tavisk: stresses and displacements of flat-lying coal seams mined in steps.\n"
                 "Reads a model (*.inp), echoes it into the report (*.out) and solves it step by step;\n"
                 "all files are written next to the input file.",
                 "tavisk"};
    app.set_version_flag("--version", std::string("tavisk ") + kTaviskVersion, "Print the program's version and exit");
    app.require_subcommand(1);
    app.footer("Run `tavisk COMMAND --help` for the options of a command.\n"
               "Exit status: 0 on success; otherwise the status of the error that stopped the program\n"
               "(the number of the failed check for an input file that could not be read).");

    CommandContext context;
    for (CommandAdder add : kCommands) add(app, context);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::bad_alloc&) {
        // The commands name their model where memory can run out; this is
        // the last word for anything they did not foresee.
        std::fprintf(stderr, "tavisk %s: not enough memory to finish the command - RM5\n",
                     app.get_subcommands().empty() ? "" : app.get_subcommands().front()->get_name().c_str());
        return 1;
    } catch (const FatalError& e) {
        std::fprintf(stderr, "tavisk %s: %s%s", CommandName(app).c_str(), e.Message().c_str(),
                     e.Message().empty() || e.Message().back() != '\n' ? "\n" : "");
        return e.Status() != 0 ? e.Status() : 1;
    } catch (const std::exception& e) {
        // Never an abort (status 134): whatever a command did not catch is
        // named and ends the program with status 1; temporary files go with
        // the stack that unwound to here.
        std::fprintf(stderr, "tavisk %s: the command stopped on an unexpected error: %s\n", CommandName(app).c_str(),
                     e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "tavisk %s: the command stopped on an unexpected error\n", CommandName(app).c_str());
        return 1;
    }
    return context.exitStatus;
}
