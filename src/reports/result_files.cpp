#include "reports/result_files.h"

#include "core/text_file.h"
#include "reports/number_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

namespace {

// One present column of a step block: the seam's plane of its grid, and the
// factor and separator it is written with.
struct ColumnOut {
    double** plane;
    double factor;
    char sep[2];        // before the value: nothing for the first, "," opening a group, ", " inside one
    std::ptrdiff_t sepLength;
};

} // namespace

void WriteStepBlock(std::FILE* f, const RunGrids& grids, const ResultUnits& units, const ElementGrid& grid,
                    const std::vector<const ResultColumn*>& columns, int s)
{
    std::vector<ColumnOut> out;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::ptrdiff_t sepLength = k == 0 ? 0 : StartsGroup(columns, k) ? 1 : 2;
        out.push_back({(grids.*columns[k]->grid)[s], UnitFactor(columns[k]->unit, units), {',', ' '}, sepLength});
    }

    // A line holds at most 22 values of 12 characters and 2 separators each,
    // and '\n'; the lines are built in a buffer and go out in blocks.
    constexpr std::size_t kBlock = 1 << 16;
    const std::size_t lineMax = out.size() * 14 + 2;
    std::vector<char> block(kBlock + lineMax);
    char* const begin = block.data();
    char* p = begin;
    for (int x = 1; x <= grid.m_numX; ++x) {
        for (int y = 1; y <= grid.m_numY; ++y) {
            for (const ColumnOut& c : out) {
                // Both separator bytes always go in; the next value overwrites
                // what is not part of this one's separator.
                p[0] = c.sep[0];
                p[1] = c.sep[1];
                p = tavisk::text::PutG12_5(p + c.sepLength, c.plane[x][y] * c.factor);
            }
            *p++ = '\n';
            if (static_cast<std::size_t>(p - begin) >= kBlock) {
                std::fwrite(begin, 1, static_cast<std::size_t>(p - begin), f);
                p = begin;
            }
        }
    }
    if (p != begin) std::fwrite(begin, 1, static_cast<std::size_t>(p - begin), f);
}

int PrintElementStress(CModelDat& m, int step)
{
    const std::vector<const ResultColumn*> columns = PresentColumns(m, m.m_numSeams);
    for (int s = 1; s <= m.m_numSeams; ++s) {
        m.m_resultPath = m.m_folder + m.m_fileTitle + ".f" + std::to_string(s);
        std::FILE* f = std::fopen(m.m_resultPath.c_str(), step == 1 ? "w" : "a");
        if (f == nullptr) {
            m.ShowMessage("Error in Opening Output File - PES1\n");
            // This seam's file and those of the seams after it miss this
            // step: none of them holds the run's results any more.
            for (int k = s; k <= m.m_numSeams; ++k) {
                const std::string name = m.m_fileTitle + ".f" + std::to_string(k);
                if (std::find(m.m_filesNotWritten.begin(), m.m_filesNotWritten.end(), name) == m.m_filesNotWritten.end())
                    m.m_filesNotWritten.push_back(name);
            }
            return 1;
        }
        if (step == 1) {
            std::fprintf(f, "%3i, %7i, %12.5g, %3i, %3i, %12.5g, %12.5g\n", m.m_numSteps, m.m_numX * m.m_numY,
                         m.m_elementWidth, m.m_numX, m.m_numY, m.m_seamX[s], m.m_seamY[s]);
            std::fputs(m.m_resultHeader.c_str(), f);
            std::fputs(m.m_resultUnits.c_str(), f);
        }
        WriteStepBlock(f, m, m, m, columns, s);
        // A result file cut short (full disk, folder gone) ends the run.
        CloseWrittenFile(f, m.m_resultPath);
    }
    return 0;
}
