#include "results/commands.h"

#include "results/export.h"
#include "results/model_results.h"
#include "results/read_error.h"
#include "results/run_record_check.h"

int RunExportCommand(const ExportOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        const ExportFormat format = ParseExportFormat(options.format);
        const ModelResults results = ModelResults::Open(options.modelPath);
        for (const std::string& note : results.Notes()) err << "tavisk export: note: " << note << "\n";
        // Only what the run record vouches for is exported (or, forced, with a warning).
        const ResultsTrust trust = CheckResultsRecord(results.Paths(), options.force);
        if (!trust.usable) throw ResultError(trust.refusal);
        if (!trust.warning.empty()) err << "tavisk export: warning: " << trust.warning << "\n";
        for (int s = 1; s <= results.Seams(); ++s) {
            if (options.seam && *options.seam != s) continue;
            if (const std::string why = trust.RefuseSeam(results.Paths(), s); !why.empty()) throw ResultError(why);
        }
        if (options.step) {
            if (const std::string why = trust.RefuseStep(*options.step); !why.empty()) throw ResultError(why);
        }

        ExportRequest request;
        request.format = format;
        request.seam = options.seam;
        request.step = options.step;
        request.column = options.column;
        request.outputFolder = options.outputFolder;
        request.lastStep = trust.lastStep;
        for (const std::string& path : ExportResults(results, request)) out << path << "\n";
        return 0;
    } catch (const FatalError& e) {
        err << "tavisk export: " << e.Message() << "\n";
        return e.Status();
    }
}
