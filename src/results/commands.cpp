#include "results/commands.h"

#include "results/export.h"
#include "results/model_results.h"

int RunExportCommand(const ExportOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        const ExportFormat format = ParseExportFormat(options.format);
        const ModelResults results = ModelResults::Open(options.modelPath);
        for (const std::string& note : results.Notes()) err << "tavisk export: note: " << note << "\n";

        ExportRequest request;
        request.format = format;
        request.seam = options.seam;
        request.step = options.step;
        request.column = options.column;
        request.outputFolder = options.outputFolder;
        for (const std::string& path : ExportResults(results, request)) out << path << "\n";
        return 0;
    } catch (const FatalError& e) {
        err << "tavisk export: " << e.Message() << "\n";
        return e.Status();
    }
}
