#include "solver/sor_kernel.h"

#include <algorithm>
#include <cmath>

namespace tavisk::sor {

void ApplySymmetryEdges(double** w, int nx, int ny, int north, int east, int south, int west, int i0, int i1)
{
    if (i1 < 0) i1 = nx + 1;
    if (north == 1)
        for (int i = i0; i <= i1; ++i) w[i][ny + 1] = w[i][ny];
    if (east == 1 && i1 == nx + 1)
        for (int j = 0; j <= ny + 1; ++j) w[nx + 1][j] = w[nx][j];
    if (south == 1)
        for (int i = i0; i <= i1; ++i) w[i][0] = w[i][1];
    if (west == 1 && i0 == 0)
        for (int j = 0; j <= ny + 1; ++j) w[0][j] = w[1][j];
}

void BandSplit::Resize(int parts)
{
    const auto n = static_cast<std::size_t>(parts);
    m_worked.assign(n, 0.0);
    scratch.resize(n);
    results.assign(n, detail::BandResult{});
    progress.resize(n);
}

void BandSplit::Prepare(int parts, int ny)
{
    parts = std::max(1, std::min(parts, ny));
    if (parts == Parts() && ny == m_ny) {
        std::fill(results.begin(), results.end(), detail::BandResult{});
        return;
    }
    const threads::Split even{ny, parts};
    std::vector<int> first;
    for (int b = 0; b < parts; ++b) first.push_back(even.First(b));
    SetFirstRows(first, ny);
}

void BandSplit::SetFirstRows(const std::vector<int>& first, int ny)
{
    m_first = first;
    m_first.push_back(ny + 1);
    m_ny = ny;
    m_edge.assign(first.size(), 0.0);
    for (std::size_t b = 1; b < first.size(); ++b) m_edge[b] = first[b] - 1;
    Resize(static_cast<int>(first.size()));
}

void BandSplit::Rebalance()
{
    const int parts = Parts();
    if (parts < 2) return;
    std::vector<double> rate(static_cast<std::size_t>(parts));
    double total = 0.0;
    for (std::size_t b = 0; b < rate.size(); ++b) {
        if (!(m_worked[b] > 0.0)) return; // a band that did not finish: keep the split
        rate[b] = (m_first[b + 1] - m_first[b]) / m_worked[b];
        total += rate[b];
    }
    // Each edge eases towards where the rates put it (detail::EaseEdge); the
    // bands then start at the nearest multiple of eight rows (a cache line of
    // doubles), at least eight rows apart.
    const int minRows = std::max(1, std::min(8, m_ny / parts));
    double asked = 0.0;
    for (std::size_t b = 1; b < rate.size(); ++b) {
        asked += m_ny * rate[b - 1] / total;
        detail::EaseEdge(m_edge[b], asked);
        int first = 1 + 8 * static_cast<int>(std::lround(m_edge[b] / 8.0));
        first = std::max(first, m_first[b - 1] + minRows);
        first = std::min(first, m_ny + 1 - (parts - static_cast<int>(b)) * minRows);
        m_first[b] = first;
    }
}

} // namespace tavisk::sor
