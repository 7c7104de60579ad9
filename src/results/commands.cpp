#include "results/commands.h"

#include "results/export.h"
#include "results/model_results.h"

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
