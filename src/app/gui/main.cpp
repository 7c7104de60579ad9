// tavisk-gui: the desktop window of Tavisk.
//
//   tavisk-gui [options] [MODEL.inp | MODEL.toml]
//
// Opens the window; with a model path (an input file or a description) it
// opens that model at once, as File > Open would.  The other options serve unattended use (scripts, tests):
// see --help.
#include "app/gui/dialog_services.h"
#include "app/gui/tav_app.h"
#include "app/gui/tavisk_icon.h"
#include "core/model_dat.h"

#include <QApplication>

#include <clocale>
#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>

namespace {
// The one model of the program, made before the window exists and kept to
// the end of the process.
CModelDat* const g_pModel = new CModelDat;

// Reads an option's value as a non-negative number of seconds, fractions included, and reports a
// bad value on standard error. `seconds` is overwritten even on failure, so the caller must not
// use it after a false return.
bool ParseSeconds(const QCommandLineParser& parser, const QCommandLineOption& option, double& seconds)
{
    bool ok = false;
    seconds = parser.value(option).toDouble(&ok);
    // Text that is not a number converts to 0, which would pass the sign test; only `ok` tells it
    // from a real 0.
    if (!ok || seconds < 0) {
        std::fprintf(stderr, "tavisk-gui: --%s needs a number of seconds, not \"%s\"\n",
                     option.names().front().toLocal8Bit().constData(),
                     parser.value(option).toLocal8Bit().constData());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    // Must exist before any widget is made. It also takes Qt's own options out of the arguments,
    // so the parser below does not meet them.
    QApplication app(argc, argv);
    // Qt takes the locale from the environment; the engine's files are
    // written and read with C-style number formats, which must keep the
    // decimal point whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("tavisk-gui"));
    // Set before the parser runs, because --version prints the application's name and version.
    QApplication::setApplicationVersion(QStringLiteral("3.0.1"));
    QApplication::setWindowIcon(TaviskIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tavisk: convergence and stresses of mined seams.\n"
        "Opens the Tavisk window. File > Open (Ctrl+O) reads an input file (*.inp), or\n"
        "builds a model description (*.toml) into one, and writes its echo to the report\n"
        "(.out); Run calculates the model and writes the report and the result files next\n"
        "to the input file."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("MODEL.inp"),
                                 QStringLiteral("Input file (or model description) to open at start, as File > Open does."),
                                 QStringLiteral("[MODEL.inp]"));
    const QCommandLineOption runOption(QStringLiteral("run"),
                                       QStringLiteral("Start a run as soon as MODEL.inp is open."));
    const QCommandLineOption resultsOption(
        QStringLiteral("results"),
        QStringLiteral("Open the results view (Results > Maps...) once MODEL.inp is open, after the run with "
                       "--run; with --screenshot the picture is of the results view."));
    const QCommandLineOption noBoxesOption(
        QStringLiteral("no-boxes"),
        QStringLiteral("Write the texts of message boxes to standard error instead of showing them "
                       "(for unattended runs)."));
    // Naming a value ("N") makes the option expect one. The options declared without such a name,
    // like --run, are plain switches.
    const QCommandLineOption closeOption(
        QStringLiteral("close-after-seconds"),
        QStringLiteral("Close the window N seconds after the start, as Exit does; during a run this "
                       "ends the run and the program with exit status 0."),
        QStringLiteral("N"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG picture of the window to FILE, then close the window: once MODEL.inp is "
                       "open, or during a run with --screenshot-at-update."),
        QStringLiteral("FILE"));
    const QCommandLineOption screenshotAtOption(
        QStringLiteral("screenshot-at-update"),
        QStringLiteral("Take the picture of --screenshot at the N-th update of the elapsed time during the "
                       "run (the run's progress is then on display)."),
        QStringLiteral("N"));
    parser.addOptions({runOption, resultsOption, noBoxesOption, closeOption, screenshotOption, screenshotAtOption});
    // Handles --help, --version and unknown options by itself and ends the process in those cases,
    // so the code below sees only a command line that parsed. Every option must be registered
    // before this call.
    parser.process(app);

    StartOptions options;
    const QStringList positional = parser.positionalArguments();
    // Faults in the command line end with status 2, before the window is set up; a failed
    // InitInstance ends with status 1.
    if (positional.size() > 1) {
        std::fprintf(stderr, "tavisk-gui: give at most one input file\n");
        return 2;
    }
    if (!positional.isEmpty()) options.modelPath = positional.front();
    options.run = parser.isSet(runOption);
    options.showResults = parser.isSet(resultsOption);
    // Only the presence of a path is checked here, not whether the file exists.
    if (options.run && options.modelPath.isEmpty()) {
        std::fprintf(stderr, "tavisk-gui: --run needs an input file\n");
        return 2;
    }
    if (options.showResults && options.modelPath.isEmpty()) {
        std::fprintf(stderr, "tavisk-gui: --results needs an input file\n");
        return 2;
    }
    // Without the option, the second half is not evaluated and closeAfterSeconds keeps its default
    // from StartOptions.
    if (parser.isSet(closeOption) && !ParseSeconds(parser, closeOption, options.closeAfterSeconds)) return 2;
    // Without --screenshot this is an empty string, as the option has no default value.
    options.screenshotPath = parser.value(screenshotOption);
    if (parser.isSet(screenshotAtOption)) {
        bool ok = false;
        options.screenshotAtUpdate = parser.value(screenshotAtOption).toInt(&ok);
        // Updates are counted from 1, so 0 is refused along with negative numbers and text that is
        // not a whole number.
        if (!ok || options.screenshotAtUpdate < 1) {
            std::fprintf(stderr, "tavisk-gui: --screenshot-at-update needs a count of 1 or more\n");
            return 2;
        }
    }

    // Both objects are made, but just one is used. They live in main's scope so that the reference
    // below stays valid while the event loop runs.
    QtDialogServices dialogs;
    StreamDialogServices streamDialogs;
    DialogServices& services =
        parser.isSet(noBoxesOption) ? static_cast<DialogServices&>(streamDialogs) : dialogs;

    // Declared after the dialog services and therefore destroyed before them. The model is a heap
    // object that main does not delete, so it outlasts both.
    CTavApp tavApp;
    if (!tavApp.InitInstance(*g_pModel, services, options)) return 1;
    // Blocks until the event loop ends; its exit code becomes the program's status.
    return QApplication::exec();
}
