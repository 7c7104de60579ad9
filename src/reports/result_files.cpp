// The per-seam result files (.f1, .f2, ...): created at step 1 with a line of
// grid data and the two header lines, then one block of NX x NY element lines
// per mining step, x outer and y inner, values converted to the unit system of
// the pre-processor.  Which columns a line carries follows the options, in the
// order of the header texts that SetupUnits builds.
#include "core/model_dat.h"
#include "core/text_file.h"
#include "reports/number_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

using tavisk::text::PutG12_5;

// Appends "%12.5g" of each value to the line, after `first` for the first value
// and ", " between them (the separators of the columns' format strings).
char* Put(char* p, char first, std::initializer_list<double> values)
{
    bool head = true;
    for (double v : values) {
        if (head) {
            if (first != '\0') *p++ = first;
            head = false;
        } else {
            *p++ = ',';
            *p++ = ' ';
        }
        p = PutG12_5(p, v);
    }
    return p;
}

// Writes the element lines of seam s.  Each line is built in a buffer with
// the same text as the column formats "%12.5g, %12.5g, %12.5g", ",%12.5g" ...
// give, and the lines go out in blocks.
void WriteStepBlock(const CModelDat& m, std::FILE* f, int s)
{
    const int NX = m.m_numX, NY = m.m_numY;
    const double lf = m.m_lengthFactor, sf = m.m_stressFactor, ef = m.m_energyFactor;
    const bool surface = m.m_surfaceEffects == 1;
    const bool multiSeam = m.m_numSeams >= 2;
    const bool safety = m.m_calcSafetyFactors == 1;
    const bool remote = m.m_calcRemoteStrains == 1;
    const bool energy = m.m_calcEnergy == 1;
    const bool roof = m.m_calcRoofStress == 1;

    // At most 25 values of 12 characters and 2 separators each, and '\n'.
    constexpr std::size_t kLine = 512, kBlock = 1 << 16;
    std::vector<char> block(kBlock + kLine);
    char* const begin = block.data();
    char* p = begin;
    for (int x = 1; x <= NX; ++x) {
        for (int y = 1; y <= NY; ++y) {
            p = Put(p, '\0', {m.m_disp[s][x][y] * lf, m.m_seamStress[s][x][y] * sf, m.m_overburdenGrid[s][x][y] * sf});
            if (surface) p = Put(p, ',', {m.m_mirrorStress[s][x][y] * sf});
            if (multiSeam) p = Put(p, ',', {m.m_interseamStress[s][x][y] * sf});
            if (safety)
                p = Put(p, ',', {m.m_elemStrainSF[s][x][y], m.m_pillarStressSF[s][x][y], m.m_pillarStrainSF[s][x][y]});
            if (remote)
                p = Put(p, ',', {m.m_remoteDisp[s][x][y] * lf, m.m_remoteStrainX[s][x][y], m.m_remoteStrainY[s][x][y]});
            if (energy)
                p = Put(p, ',',
                        {m.m_storedEnergy[s][x][y] * ef, m.m_dissipatedEnergy[s][x][y] * ef,
                         m.m_inputEnergy[s][x][y] * ef, m.m_storedReleased[s][x][y] * ef,
                         m.m_kineticReleased[s][x][y] * ef, m.m_totalReleased[s][x][y] * ef});
            if (roof)
                p = Put(p, ',',
                        {m.m_roofStressX[s][x][y] * sf, m.m_roofStressY[s][x][y] * sf,
                         m.m_roofCompression[s][x][y] * sf, m.m_roofTension[s][x][y] * sf,
                         m.m_roofStressMax[s][x][y] * sf});
            *p++ = '\n';
            if (static_cast<std::size_t>(p - begin) >= kBlock) {
                std::fwrite(begin, 1, static_cast<std::size_t>(p - begin), f);
                p = begin;
            }
        }
    }
    if (p != begin) std::fwrite(begin, 1, static_cast<std::size_t>(p - begin), f);
}

} // namespace

int CModelDat::PrintElementStress(int step)
{
    for (int s = 1; s <= m_numSeams; ++s) {
        m_resultPath = m_folder + m_fileTitle + ".f" + std::to_string(s);
        std::FILE* f = std::fopen(m_resultPath.c_str(), step == 1 ? "w" : "a");
        if (f == nullptr) {
            ShowMessage("Error in Opening Output File - PES1\n");
            // This seam's file and those of the seams after it miss this
            // step: none of them holds the run's results any more.
            for (int k = s; k <= m_numSeams; ++k) {
                const std::string name = m_fileTitle + ".f" + std::to_string(k);
                if (std::find(m_filesNotWritten.begin(), m_filesNotWritten.end(), name) == m_filesNotWritten.end())
                    m_filesNotWritten.push_back(name);
            }
            return 1;
        }
        if (step == 1) {
            std::fprintf(f, "%3i, %7i, %12.5g, %3i, %3i, %12.5g, %12.5g\n", m_numSteps, m_numX * m_numY,
                         m_elementWidth, m_numX, m_numY, m_seamX[s], m_seamY[s]);
            std::fputs(m_resultHeader.c_str(), f);
            std::fputs(m_resultUnits.c_str(), f);
        }
        WriteStepBlock(*this, f, s);
        // A result file cut short (full disk, folder gone) ends the run.
        CloseWrittenFile(f, m_resultPath);
    }
    return 0;
}
