#include "input/step_codes.h"

#include "core/model_dat.h"
#include "input/text_input.h"

#include <memory>

std::string StepCodeFileName(const ModelFiles& files, int step)
{
    return files.m_folder + files.m_fileTitle + "_Step" + std::to_string(step) + ".chr";
}

void ReadCodes(const ModelFiles& files, const SeamSet& seams, const ElementGrid& grid, const ModelOptions& options,
               CCube& prevCodes, CCube& codes, int step, std::FILE* report)
{
    const int S = seams.m_numSeams, NX = grid.m_numX, NY = grid.m_numY;
    const std::string name = StepCodeFileName(files, step);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "r"), &std::fclose);
    if (!file) throw FatalError("Could Not Open Temporary File with Seam Codes - RC1", 1);

    // A run after an earlier run has released the grid: take a new one.
    if (!codes.Held()) codes.Allocate(1, S, 1, NX, 1, NY);

    // The energy calculation compares this step with the one before.
    if (options.m_calcEnergy == 1 && step > 1 && prevCodes.Held()) {
        for (int s = 1; s <= S; ++s)
            for (int x = 1; x <= NX; ++x)
                for (int y = 1; y <= NY; ++y) prevCodes[s][x][y] = codes[s][x][y];
    }

    for (int s = 1; s <= S; ++s) {
        if (report != nullptr) std::fprintf(report, "Reading in material codes for Step %i, Seam %i\n\n", step, s);
        char** g = codes[s];
        for (int y = NY; y >= 1; --y) {
            for (int x = 1; x <= NX; ++x) {
                const int c = ReadCodeChar(file.get());
                if (c == EOF) {
                    throw FatalError(
                        Format("Error reading the fine mesh codes, step=%i, seam %i, X=%i, Y=%i - RC2\n", step, s,
                               x, y),
                        2);
                }
                g[x][y] = static_cast<char>(c);
            }
        }
    }
}

int CodeToIndex(char c, Notices& notices)
{
    if (c == '0') return kInvalidZeroCode;
    if (c == '1') return kMinedOutCode;
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    notices.MessageBox("Error in converting character code to an integer");
    return static_cast<int>(static_cast<signed char>(c));
}
