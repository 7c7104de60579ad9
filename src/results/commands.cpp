#include "results/commands.h"

#include "results/export.h"
#include "results/model_results.h"
#include "results/pillar_table.h"
#include "results/read_error.h"
#include "results/run_record_check.h"
#include "results/run_summary.h"
#include "results/text_output.h"

#include <optional>

int RunExportCommand(const ExportOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        const ExportFormat format = ParseExportFormat(options.format);
        // Only what the run record vouches for is exported (or, forced, with a
        // warning); it also says how many steps of the result files may be read.
        const ResultsTrust trust = CheckResultsRecord(ModelPaths::FromInputPath(options.modelPath), options.force);
        const ModelResults results = ModelResults::Open(options.modelPath, trust.lastStep);
        for (const std::string& note : results.Notes()) err << "tavisk export: note: " << note << "\n";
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
        request.plane = options.plane;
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

int RunDesignOutputs(const DesignOptions& options, const std::string& command, std::ostream& out, std::ostream& err)
{
    try {
        // As plot and export: only results the run record vouches for, and
        // of a run that did not end, only its complete steps, marked.
        const ResultsTrust trust = CheckResultsRecord(ModelPaths::FromInputPath(options.modelPath), false);
        const ModelResults results = ModelResults::Open(options.modelPath, trust.lastStep);
        if (!trust.usable) throw ResultError(trust.refusal);
        for (int s = 1; s <= results.Seams(); ++s)
            if (const std::string why = trust.RefuseSeam(results.Paths(), s); !why.empty()) throw ResultError(why);
        if (!trust.warning.empty()) err << command << ": warning: " << trust.warning << "\n";
        if (!results.Info())
            throw ResultError(results.Notes().empty() ? "the input file cannot be read" : results.Notes().front());
        const std::shared_ptr<const ResultFile> first = results.Seam(1);
        const std::vector<YieldPillarTag> tags =
            ReadYieldPillarTags(YieldPillarTagPath(results.Paths()), results.Seams(), first->NX(), first->NY());
        // The summary takes its peaks from the steps the pillar table reads:
        // every step is parsed once.
        std::optional<RunSummaryBuilder> summary;
        if (options.summary) summary.emplace(results, options.thresholds);
        StepValuesVisitor visit;
        if (summary)
            visit = [&summary](int seam, const ResultFile& rf, const ResultStep& values) {
                summary->AddStep(seam, rf, values);
            };
        std::vector<PillarRecord> pillars = PillarTable(results, tags, visit, options.threads);
        const std::map<int, std::string> stages = ReadStepStages(StepStagePath(results.Paths()), results.Info()->numSteps);
        for (PillarRecord& r : pillars)
            if (auto it = stages.find(r.step); it != stages.end()) r.stage = it->second;
        std::string summaryText;
        if (summary) summaryText = SummaryText(summary->Finish(pillars));
        if (!trust.warning.empty()) summaryText = "NOT COMPLETE: " + trust.warning + "\n\n" + summaryText;
        const std::string table = PillarTablePath(results.Paths());
        WritePillarCsv(table, pillars, *results.Info(), trust.warning.empty() ? "" : "NOT COMPLETE: " + trust.warning);
        if (options.summary) {
            const std::string path = SummaryPath(results.Paths());
            WriteWholeFile(path, summaryText);
            out << summaryText << "\nPillar table: " << table << "\nSummary: " << path << "\n";
        } else {
            out << table << "\n";
        }
        return 0;
    } catch (const FatalError& e) {
        err << command << ": " << e.Message() << "\n";
        return e.Status();
    }
}
