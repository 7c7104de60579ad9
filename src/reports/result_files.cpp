#include "reports/result_files.h"

#include "core/text_file.h"
#include "core/threads.h"
#include "core/unset_allocator.h"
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

// Element lines e0 .. e1 - 1 (from 0, x outer and y inner) of a seam with ny
// elements per x, written at `out`; returns the end of the text.
char* FormatLines(char* out, const std::vector<ColumnOut>& columns, int ny, long long e0, long long e1)
{
    int x = static_cast<int>(e0 / ny) + 1, y = static_cast<int>(e0 % ny) + 1;
    for (long long e = e0; e < e1; ++e) {
        for (const ColumnOut& c : columns) {
            // Both separator bytes always go in; the next value overwrites
            // what is not part of this one's separator.
            out[0] = c.sep[0];
            out[1] = c.sep[1];
            out = tavisk::text::PutG12_5(out + c.sepLength, c.plane[x][y] * c.factor);
        }
        *out++ = '\n';
        if (++y > ny) {
            y = 1;
            ++x;
        }
    }
    return out;
}

// Text of about this many bytes per part and round: the buffers stay small
// whatever the grid, and a round (some hundreds of lines) is still long
// enough to pay for waking the team.  Below 128 KiB the allocator serves them
// from memory the process already has instead of mapping fresh pages for
// each step and seam; on a virtual machine where a fresh page cost about
// 20 microseconds, 1 MiB buffers took a third of the time of writing a
// 200 x 200 seam's step.
constexpr std::size_t kPartText = 1 << 16;
// Fewer values than this per part are formatted on one thread.
constexpr double kMinValuesPerPart = 100000;

} // namespace

void WriteStepBlock(std::FILE* f, const RunGrids& grids, const ResultUnits& units, const ElementGrid& grid,
                    const std::vector<const ResultColumn*>& columns, int s, int threads)
{
    std::vector<ColumnOut> out;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::ptrdiff_t sepLength = k == 0 ? 0 : StartsGroup(columns, k) ? 1 : 2;
        out.push_back({(grids.*columns[k]->grid)[s], UnitFactor(columns[k]->unit, units), {',', ' '}, sepLength});
    }

    // A line holds at most 22 values of 12 characters and 2 separators each,
    // and '\n'; the 2 extra bytes take the separator bytes written ahead.
    const std::size_t lineMax = out.size() * 14 + 2;
    const long long elements = static_cast<long long>(grid.m_numX) * grid.m_numY;
    const int parts = tavisk::threads::PartsFor(threads, elements, static_cast<double>(elements) * out.size(),
                                                kMinValuesPerPart);
    // Each round formats `perPart` lines in every part into the part's own
    // buffer, then the buffers go out in order: the file is the one text of
    // the lines in order, whatever the number of parts.
    const long long perPart = std::min(static_cast<long long>(std::max<std::size_t>(1, kPartText / lineMax)),
                                       (elements + parts - 1) / parts);
    // Left unset: each part's pages are first touched by the thread that
    // formats into them, not cleared first on this one.
    std::vector<std::vector<char, UnsetAllocator<char>>> text(static_cast<std::size_t>(parts));
    for (auto& t : text) t.resize(static_cast<std::size_t>(perPart) * lineMax);
    std::vector<std::size_t> length(static_cast<std::size_t>(parts));
    for (long long first = 0; first < elements; first += perPart * parts) {
        tavisk::threads::SharedTeam().Run(parts, [&](int k) {
            const long long e0 = std::min(elements, first + perPart * k);
            const long long e1 = std::min(elements, e0 + perPart);
            char* const begin = text[static_cast<std::size_t>(k)].data();
            length[static_cast<std::size_t>(k)] =
                static_cast<std::size_t>(FormatLines(begin, out, grid.m_numY, e0, e1) - begin);
        });
        for (int k = 0; k < parts; ++k)
            std::fwrite(text[static_cast<std::size_t>(k)].data(), 1, length[static_cast<std::size_t>(k)], f);
    }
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
        WriteStepBlock(f, m, m, m, columns, s, m.m_threads);
        // A result file cut short (full disk, folder gone) ends the run.
        CloseWrittenFile(f, m.m_resultPath);
    }
    return 0;
}
