#include "app/render/plot_command.h"

#include "app/render/profile_plot.h"
#include "results/display_units.h"
#include "results/pillar_table.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>

#include <clocale>
#include <cstdio>
#include <memory>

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

Expected<ResultsMap> RenderResultsMap(const ModelResults& results, int seam, std::optional<int> step,
                                      const std::string& column, const MapStyle& style,
                                      std::optional<int> differenceFrom, int plane)
{
    auto file = plane > 0 ? results.Plane(plane) : results.Seam(seam);
    if (!file) return file.TakeFailure();
    const ResultFile& rf = **file;

    ResultsMap out;
    out.seam = seam;
    out.step = step ? *step : rf.Steps();
    if (auto ok = rf.CheckStep(out.step); !ok) return ok.TakeFailure();
    if (differenceFrom) {
        if (auto ok = rf.CheckStep(*differenceFrom); !ok) return ok.TakeFailure();
        if (column.empty()) return Fail("a difference map needs one column (--column)");
    }

    std::vector<int> columns;
    if (column.empty()) {
        if (rf.Columns() < 3)
            return Fail("the result file " + rf.Path() + " has fewer than the three base columns");
        columns = {0, 1, 2};
    } else {
        auto c = rf.FindColumn(column);
        if (!c) return c.TakeFailure();
        columns = {*c};
    }

    auto values = rf.ReadStep(out.step);
    if (!values) return values.TakeFailure();
    std::optional<ResultStep> base;
    if (differenceFrom) {
        auto b = rf.ReadStep(*differenceFrom);
        if (!b) return b.TakeFailure();
        base = std::move(b).Value();
    }
    std::vector<MapData> maps;
    for (int c : columns) {
        maps.push_back(results.Map(rf, *values, seam, c, base ? &*base : nullptr, plane));
        out.columns.push_back(maps.back().column);
    }
    if (!maps.front().codesNote.empty())
        out.notes.push_back("no mined-out outline: " + maps.front().codesNote);
    out.rendered = RenderMaps(maps, style);
    if (out.rendered.image.isNull()) return Fail("the map could not be drawn");
    return out;
}

Expected<std::vector<MapLabel>> PillarLabels(const ModelResults& results, int seam, int step)
{
    auto first = results.Seam(1);
    if (!first) return first.TakeFailure();
    auto tags = ReadYieldPillarTags(YieldPillarTagPath(results.Paths()), results.Seams(), (*first)->NX(),
                                    (*first)->NY());
    if (!tags) return tags.TakeFailure();
    auto table = PillarTable(results, *tags);
    if (!table) return table.TakeFailure();
    const double f = CoordinateUnit(results.UnitSystem()).factor;
    std::vector<MapLabel> labels;
    for (const PillarRecord& r : *table) {
        if (r.seam != seam || r.step != step || r.abutment) continue;
        char sf[32];
        std::snprintf(sf, sizeof sf, "%.2f", r.stressFactor);
        labels.push_back({r.centroidX * f, r.centroidY * f,
                          "#" + std::to_string(r.id) + "\n" + (r.hasFactor ? std::string(sf) : "no SF")});
    }
    return labels;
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

int RunPlotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err)
{
    auto results = ModelResults::Open(options.modelPath);
    if (!results) {
        err << "tavisk plot: " << results.Error() << "\n";
        return 1;
    }
    for (const std::string& note : results->Notes()) err << "tavisk plot: note: " << note << "\n";

    OffscreenApplication app;
    if (!app.Usable()) {
        err << "tavisk plot: drawing needs a QGuiApplication, and this process has another kind of application\n";
        return 1;
    }
    MapStyle style;
    if (options.width != 0 || options.height != 0) {
        if (options.width < kMinPlotWidth || options.height < kMinPlotHeight) {
            err << "tavisk plot: a picture of " << options.width << " x " << options.height
                << " pixels is too small for a map: give at least " << kMinPlotWidth << " x " << kMinPlotHeight
                << "\n";
            return 1;
        }
        style.size = QSize(options.width, options.height);
    }
    style.safetyFactorMax = options.safetyFactorMax;

    if (options.pillarLabels && options.plane) {
        err << "tavisk plot: pillars belong to seams: --pillars cannot label an off-seam plane\n";
        return 1;
    }
    if (options.pillarLabels) {
        auto file = results->Seam(options.seam);
        if (!file) {
            err << "tavisk plot: " << file.Error() << "\n";
            return 1;
        }
        const int step = options.step ? *options.step : (*file)->Steps();
        if (auto ok = (*file)->CheckStep(step); !ok) {
            err << "tavisk plot: " << ok.Error() << "\n";
            return 1;
        }
        auto labels = PillarLabels(*results, options.seam, step);
        if (!labels) {
            err << "tavisk plot: " << labels.Error() << "\n";
            return 1;
        }
        style.labels = std::move(labels).Value();
    }

    if (options.plane) {
        if (auto ok = results->CheckPlane(*options.plane); !ok) {
            err << "tavisk plot: " << ok.Error() << "\n";
            return 1;
        }
    }
    auto map = RenderResultsMap(*results, options.seam, options.step, options.column, style, options.differenceFrom,
                                options.plane.value_or(0));
    if (!map) {
        err << "tavisk plot: " << map.Error() << "\n";
        return 1;
    }
    for (const std::string& note : map->notes) err << "tavisk plot: note: " << note << "\n";

    const std::string path = !options.outputPath.empty()
                                 ? options.outputPath
                                 : DefaultPlotPath(results->Paths(), options, map->step,
                                                   options.column.empty() ? std::string() : map->columns.front());
    if (auto saved = SaveMapPng(map->rendered.image, path); !saved) {
        err << "tavisk plot: " << saved.Error() << "\n";
        return 1;
    }
    out << path << "\n";
    return 0;
}

int RunProfileCommand(const ProfileOptions& options, std::ostream& out, std::ostream& err)
{
    auto results = ModelResults::Open(options.modelPath);
    if (!results) {
        err << "tavisk profile: " << results.Error() << "\n";
        return 1;
    }
    for (const std::string& note : results->Notes()) err << "tavisk profile: note: " << note << "\n";
    if (options.request.plane > 0) {
        if (auto ok = results->CheckPlane(options.request.plane); !ok) {
            err << "tavisk profile: " << ok.Error() << "\n";
            return 1;
        }
    }
    auto profile = SampleProfile(*results, options.request);
    if (!profile) {
        err << "tavisk profile: " << profile.Error() << "\n";
        return 1;
    }
    OffscreenApplication app;
    if (!app.Usable()) {
        err << "tavisk profile: drawing needs a QGuiApplication, and this process has another kind of application\n";
        return 1;
    }
    const ModelPaths& paths = results->Paths();
    const std::string prefix =
        !options.prefix.empty()
            ? options.prefix
            : paths.folder + paths.fileTitle + "_profile_" +
                  (profile->plane > 0 ? "plane" + std::to_string(profile->plane) : "seam" + std::to_string(profile->seam)) +
                  "_" + ColumnSlug(profile->column);
    const std::string csv = prefix + ".csv", png = prefix + ".png";
    if (auto ok = WriteProfileCsv(csv, *profile); !ok) {
        err << "tavisk profile: " << ok.Error() << "\n";
        return 1;
    }
    if (auto ok = SaveMapPng(RenderProfile(*profile), png); !ok) {
        std::remove(csv.c_str());
        err << "tavisk profile: " << ok.Error() << "\n";
        return 1;
    }
    out << csv << "\n" << png << "\n";
    return 0;
}
