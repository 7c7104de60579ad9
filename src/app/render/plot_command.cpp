#include "app/render/plot_command.h"

#include "app/render/code_map.h"
#include "app/render/profile_plot.h"
#include "results/display_units.h"
#include "results/pillar_table.h"
#include "results/read_error.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

std::string DefaultPlotPath(const ModelPaths& paths, int seam, int step, const std::string& column)
{
    std::string name = paths.fileTitle + "_seam" + std::to_string(seam) + "_step" + std::to_string(step);
    if (!column.empty()) name += "_" + ColumnSlug(column);
    return paths.folder + name + ".png";
}

std::string DefaultPlotPath(const ModelPaths& paths, const PlotOptions& options, int step, const std::string& column)
{
    if (!options.plane && !options.differenceFrom) return DefaultPlotPath(paths, options.seam, step, column);
    std::string name = paths.fileTitle + (options.plane ? "_plane" + std::to_string(*options.plane)
                                                        : "_seam" + std::to_string(options.seam));
    name += "_step" + std::to_string(step);
    if (!column.empty()) name += "_" + ColumnSlug(column);
    if (options.differenceFrom) name += "_change-from" + std::to_string(*options.differenceFrom);
    return paths.folder + name + ".png";
}

ResultsMap RenderResultsMap(const ModelResults& results, int seam, std::optional<int> step, const std::string& column,
                            const MapStyle& style, std::optional<int> differenceFrom, int plane)
{
    const std::shared_ptr<const ResultFile> file = plane > 0 ? results.Plane(plane) : results.Seam(seam);
    const ResultFile& rf = *file;

    ResultsMap out;
    out.seam = seam;
    out.step = step ? *step : rf.Steps();
    rf.CheckStep(out.step);
    if (differenceFrom) {
        rf.CheckStep(*differenceFrom);
        if (column.empty()) throw ResultError("a difference map needs one column (--column)");
    }

    std::vector<int> columns;
    if (column.empty()) {
        if (rf.Columns() < 3)
            throw ResultError("the result file " + rf.Path() + " has fewer than the three base columns");
        columns = {0, 1, 2};
    } else {
        columns = {rf.FindColumn(column)};
    }

    const ResultStep values = rf.ReadStep(out.step);
    std::optional<ResultStep> base;
    if (differenceFrom) base = rf.ReadStep(*differenceFrom);
    std::vector<MapData> maps;
    for (int c : columns) {
        maps.push_back(results.Map(rf, values, seam, c, base ? &*base : nullptr, plane));
        out.columns.push_back(maps.back().column);
    }
    if (!maps.front().codesNote.empty())
        out.notes.push_back("no mined-out outline: " + maps.front().codesNote);
    out.rendered = RenderMaps(maps, style);
    if (out.rendered.image.isNull()) throw ResultError("the map could not be drawn");
    return out;
}

std::vector<MapLabel> PillarLabels(const ModelResults& results, int seam, int step)
{
    const std::shared_ptr<const ResultFile> first = results.Seam(1);
    const std::vector<YieldPillarTag> tags =
        ReadYieldPillarTags(YieldPillarTagPath(results.Paths()), results.Seams(), first->NX(), first->NY());
    const std::vector<PillarRecord> table = PillarTable(results, tags);
    const double f = CoordinateUnit(results.UnitSystem()).factor;
    std::vector<MapLabel> labels;
    for (const PillarRecord& r : table) {
        if (r.seam != seam || r.step != step || r.abutment) continue;
        char sf[32];
        std::snprintf(sf, sizeof sf, "%.2f", r.stressFactor);
        labels.push_back({r.centroidX * f, r.centroidY * f,
                          "#" + std::to_string(r.id) + "\n" + (r.hasFactor ? std::string(sf) : "no SF")});
    }
    return labels;
}

ResultsMap RenderTrustedMap(const ModelResults& results, const ResultsTrust& trust, int seam, std::optional<int> step,
                            const std::string& column, MapStyle style,
                            std::optional<int> differenceFrom, int plane)
{
    if (const std::string why = trust.RefuseSeam(results.Paths(), seam); !why.empty()) throw ResultError(why);
    if (step) {
        if (const std::string why = trust.RefuseStep(*step); !why.empty()) throw ResultError(why);
    } else if (trust.lastStep > 0) {
        step = trust.lastStep;
    }
    style.warning = trust.warning;
    return RenderResultsMap(results, seam, step, column, style, differenceFrom, plane);
}

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt's own warnings while it starts offscreen ("XDG_RUNTIME_DIR not set")
// mean nothing to the user of a command; critical messages still pass.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        if (g_previousHandler != nullptr) g_previousHandler(type, context, message);
        else std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

// An offscreen QGuiApplication for the length of one command, when the
// process has none.  Qt sets the C locale from the environment when the
// application starts; the engine's and the readers' number texts need the
// "C" conventions, so the locale in force before is put back.
class OffscreenApplication {
public:
    OffscreenApplication()
    {
        if (QCoreApplication::instance() != nullptr) return;
        const char* current = std::setlocale(LC_ALL, nullptr);
        const std::string saved = current != nullptr ? current : "C";
        g_previousHandler = qInstallMessageHandler(QuietQtMessages);
        m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
        std::setlocale(LC_ALL, saved.c_str());
    }
    ~OffscreenApplication()
    {
        if (!m_app) return;
        m_app.reset();
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;
    bool Usable() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

private:
    char m_name[7] = "tavisk";
    char m_platformOption[10] = "-platform";
    char m_platform[10] = "offscreen";
    char* m_argv[4] = {m_name, m_platformOption, m_platform, nullptr};
    int m_argc = 3;
    std::unique_ptr<QGuiApplication> m_app;
};

} // namespace

int RunCodePlotCommand(const CodeMap& map, const std::string& outputPath, std::ostream& out, std::ostream& err)
{
    OffscreenApplication app;
    if (!app.Usable()) {
        err << "tavisk plot: drawing needs a QGuiApplication, and this process has another kind of application\n";
        return 1;
    }
    const QImage image = RenderCodeMap(map);
    try {
        SaveMapPicture(image, outputPath, "png");
    } catch (const FatalError& e) {
        err << "tavisk plot: " << e.Message() << "\n";
        return 1;
    }
    out << outputPath << "\n";
    return 0;
}

namespace {

// The style of the picture the options ask for.
MapStyle PlotStyle(const PlotOptions& options)
{
    MapStyle style;
    if (options.width != 0 || options.height != 0) {
        if (options.width < kMinPlotWidth || options.height < kMinPlotHeight)
            throw ResultError("a picture of " + std::to_string(options.width) + " x " +
                              std::to_string(options.height) + " pixels is too small for a map: give at least " +
                              std::to_string(kMinPlotWidth) + " x " + std::to_string(kMinPlotHeight));
        style.size = QSize(options.width, options.height);
    }
    style.safetyFactorMax = options.safetyFactorMax;
    return style;
}

// Draws and saves the picture; returns its path.  Notes and warnings go to
// `err`.  Result files that the run record does not vouch for are refused
// (unless forced, and then the picture carries a warning).
std::string Plot(const PlotOptions& options, std::ostream& err)
{
    if (!(options.safetyFactorMax > 0) || !std::isfinite(options.safetyFactorMax)) {
        std::ostringstream text;
        text << "--sf-max must be a positive finite number, not " << options.safetyFactorMax;
        throw ResultError(text.str());
    }
    if (!options.outputPath.empty() && MapPictureFormat(options.outputPath).empty())
        throw ResultError("cannot tell the picture format of " + options.outputPath +
                          ": name it .png, .jpg (or .jpeg), .pdf or .svg");
    // The record first: it says how many steps of the result files may be read.
    const ResultsTrust trust = CheckResultsRecord(ModelPaths::FromInputPath(options.modelPath), options.force);
    const ModelResults results = ModelResults::Open(options.modelPath, trust.lastStep);
    if (!trust.usable) throw ResultError(trust.refusal);
    if (!trust.warning.empty()) err << "tavisk plot: warning: " << trust.warning << "\n";
    for (const std::string& note : results.Notes()) err << "tavisk plot: note: " << note << "\n";

    OffscreenApplication app;
    if (!app.Usable())
        throw ResultError("drawing needs a QGuiApplication, and this process has another kind of application");
    MapStyle style = PlotStyle(options);
    if (options.pillarLabels && options.plane)
        throw ResultError("pillars belong to seams: --pillars cannot label an off-seam plane");
    if (options.pillarLabels) {
        const std::shared_ptr<const ResultFile> file = results.Seam(options.seam);
        const int step = options.step ? *options.step : file->Steps();
        file->CheckStep(step);
        style.labels = PillarLabels(results, options.seam, step);
    }
    if (options.plane) results.CheckPlane(*options.plane);

    const ResultsMap map = RenderTrustedMap(results, trust, options.seam, options.step, options.column, style,
                                            options.differenceFrom, options.plane.value_or(0));
    for (const std::string& note : map.notes) err << "tavisk plot: note: " << note << "\n";

    const std::string path = !options.outputPath.empty()
                                 ? options.outputPath
                                 : DefaultPlotPath(results.Paths(), options, map.step,
                                                   options.column.empty() ? std::string() : map.columns.front());
    SaveMapPicture(map.rendered.image, path);
    return path;
}

} // namespace

int RunPlotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        out << Plot(options, err) << "\n";
        return 0;
    } catch (const FatalError& e) {
        err << "tavisk plot: " << e.Message() << "\n";
        return e.Status();
    }
}

namespace {

// Samples, writes and draws the profile; returns the paths of the table and
// the picture.  Notes go to `err`.
std::pair<std::string, std::string> WriteProfile(const ProfileOptions& options, std::ostream& err)
{
    // As plot: only what the run record vouches for; of a run that did not
    // end, its complete steps, with a warning.
    const ResultsTrust trust = CheckResultsRecord(ModelPaths::FromInputPath(options.modelPath), false);
    const ModelResults results = ModelResults::Open(options.modelPath, trust.lastStep);
    if (!trust.usable) throw ResultError(trust.refusal);
    if (!trust.warning.empty()) err << "tavisk profile: warning: " << trust.warning << "\n";
    if (options.request.plane == 0)
        if (const std::string why = trust.RefuseSeam(results.Paths(), options.request.seam); !why.empty())
            throw ResultError(why);
    for (int step : options.request.steps)
        if (const std::string why = trust.RefuseStep(step); !why.empty()) throw ResultError(why);
    for (const std::string& note : results.Notes()) err << "tavisk profile: note: " << note << "\n";
    if (options.request.plane > 0) results.CheckPlane(options.request.plane);
    const Profile profile = SampleProfile(results, options.request);
    const ModelPaths& paths = results.Paths();
    const std::string prefix =
        !options.prefix.empty()
            ? options.prefix
            : paths.folder + paths.fileTitle + "_profile_" +
                  (profile.plane > 0 ? "plane" + std::to_string(profile.plane) : "seam" + std::to_string(profile.seam)) +
                  "_" + ColumnSlug(profile.column);
    return WriteProfileFiles(profile, prefix);
}

} // namespace

std::pair<std::string, std::string> WriteProfileFiles(const Profile& profile, const std::string& prefix)
{
    OffscreenApplication app;
    if (!app.Usable())
        throw ResultError("drawing needs a QGuiApplication, and this process has another kind of application");
    const std::string csv = prefix + ".csv", png = prefix + ".png";
    // Drawn before either file is written, so a picture that cannot be drawn
    // leaves both previous files; each is then replaced whole.
    const QImage picture = RenderProfile(profile);
    WriteProfileCsv(csv, profile);
    SaveMapPng(picture, png);
    return {csv, png};
}

int RunProfileCommand(const ProfileOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        const auto [csv, png] = WriteProfile(options, err);
        out << csv << "\n" << png << "\n";
        return 0;
    } catch (const FatalError& e) {
        err << "tavisk profile: " << e.Message() << "\n";
        return e.Status();
    }
}
