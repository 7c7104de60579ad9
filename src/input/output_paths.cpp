/*
 * Builds the output names from the model's folder and title, then tests each against the input
 * file in two ways. fs::equivalent sees through links but needs existing files; comparing resolved
 * paths also works for an output not yet written.
 */
#include "input/output_paths.h"

#include "core/model_dat.h"
#include "input/step_codes.h"

#include <filesystem>

std::vector<std::string> ModelOutputPaths(const CModelDat& m)
{
    const std::string base = m.m_folder + m.m_fileTitle;
    std::vector<std::string> paths{base + ".out", base + ".tpo", base + ".tpo.key", base + ".run", base + ".lock"};
    for (int s = 1; s <= m.m_numSeams; ++s) paths.push_back(base + ".f" + std::to_string(s));
    for (int p = 1; p <= m.m_numOffSeamPlanes; ++p) paths.push_back(base + ".of" + std::to_string(p));
    // With 2 seams, no planes and 3 steps the list holds 5 + 2 + 0 + 3 = 10 paths.
    for (int n = 1; n <= m.m_numSteps; ++n) paths.push_back(StepCodeFileName(m, n));
    return paths;
}

std::string OutputThatIsTheInput(const CModelDat& m)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path input = fs::weakly_canonical(m.m_inputPath, ec);
    for (const std::string& path : ModelOutputPaths(m)) {
        std::error_code e1, e2;
        if (fs::equivalent(m.m_inputPath, path, e1) && !e1) return path;
        if (!ec && fs::weakly_canonical(path, e2) == input && !e2) return path;
    }
    return {};
}
