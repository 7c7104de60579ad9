#include "results/commands.h"

#include "results/export.h"
#include "results/model_results.h"
#include "results/run_record_check.h"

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
    const ResultsTrust trust = CheckResultsRecord(results->Paths(), options.force);
    if (!trust.usable) {
        err << "tavisk export: " << trust.refusal << "\n";
        return 1;
    }
    if (!trust.warning.empty()) err << "tavisk export: warning: " << trust.warning << "\n";
    for (int s = 1; s <= results->Seams(); ++s) {
        if (options.seam && *options.seam != s) continue;
        if (const std::string why = trust.RefuseSeam(results->Paths(), s); !why.empty()) {
            err << "tavisk export: " << why << "\n";
            return 1;
        }
    }
    if (options.step) {
        if (const std::string why = trust.RefuseStep(*options.step); !why.empty()) {
            err << "tavisk export: " << why << "\n";
            return 1;
        }
    }

    ExportRequest request;
    request.format = *format;
    request.seam = options.seam;
    request.step = options.step;
    request.column = options.column;
    request.outputFolder = options.outputFolder;
    request.lastStep = trust.lastStep;
    auto written = ExportResults(*results, request);
    if (!written) {
        err << "tavisk export: " << written.Error() << "\n";
        return 1;
    }
    for (const std::string& path : *written) out << path << "\n";
    return 0;
}
