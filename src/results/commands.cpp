#include "results/commands.h"

#include "results/export.h"
#include "results/model_results.h"
#include "results/pillar_table.h"
#include "results/run_summary.h"
#include "results/text_output.h"

int RunExportCommand(const ExportOptions& options, std::ostream& out, std::ostream& err)
{
    auto format = ParseExportFormat(options.format);
    if (!format) {
        err << "tavisk export: " << format.Error() << "\n";
        return 1;
    }
    auto results = ModelResults::Open(options.modelPath);
    if (!results) {
        err << "tavisk export: " << results.Error() << "\n";
        return 1;
    }
    for (const std::string& note : results->Notes()) err << "tavisk export: note: " << note << "\n";

    ExportRequest request;
    request.format = *format;
    request.seam = options.seam;
    request.step = options.step;
    request.plane = options.plane;
    request.column = options.column;
    request.outputFolder = options.outputFolder;
    auto written = ExportResults(*results, request);
    if (!written) {
        err << "tavisk export: " << written.Error() << "\n";
        return 1;
    }
    for (const std::string& path : *written) out << path << "\n";
    return 0;
}

int RunDesignOutputs(const DesignOptions& options, const std::string& command, std::ostream& out, std::ostream& err)
{
    auto fail = [&](const std::string& message) {
        err << command << ": " << message << "\n";
        return 1;
    };
    auto results = ModelResults::Open(options.modelPath);
    if (!results) return fail(results.Error());
    if (!results->Info()) return fail(results->Notes().empty() ? "the input file cannot be read" : results->Notes().front());
    auto first = results->Seam(1);
    if (!first) return fail(first.Error());
    auto tags = ReadYieldPillarTags(YieldPillarTagPath(results->Paths()), results->Seams(), (*first)->NX(),
                                    (*first)->NY());
    if (!tags) return fail(tags.Error());
    auto pillars = PillarTable(*results, *tags);
    if (!pillars) return fail(pillars.Error());
    std::string summaryText;
    if (options.summary) {
        auto summary = SummariseRun(*results, *pillars, options.thresholds);
        if (!summary) return fail(summary.Error());
        summaryText = SummaryText(*summary);
    }
    const std::string table = PillarTablePath(results->Paths());
    if (auto ok = WritePillarCsv(table, *pillars, *results->Info()); !ok) return fail(ok.Error());
    if (options.summary) {
        const std::string path = SummaryPath(results->Paths());
        if (auto ok = WriteWholeFile(path, summaryText); !ok) return fail(ok.Error());
        out << summaryText << "\nPillar table: " << table << "\nSummary: " << path << "\n";
    } else {
        out << table << "\n";
    }
    return 0;
}
