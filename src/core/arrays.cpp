#include "core/arrays.h"

#include "core/fatal_error.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

// The pointers handed out point "before" their blocks by the lower bound
// (m = block - nrl).  They are only ever dereferenced inside the bounds, and
// the release operations undo the same offset to find the block again.  The
// offsets are done on uintptr_t so that no out-of-range pointer arithmetic is
// performed on the block itself.

void array_error(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to the system...\n");
    std::fflush(stderr);
    throw FatalError(message, 1, {}, /*alreadyReported=*/true);
}

namespace tavisk::detail {

long g_liveBlocks = 0;

template <class P>
static P* shift(P* base, int lower)
{
    // base - lower, as an address; never dereferenced outside the bounds.
    auto addr = reinterpret_cast<std::uintptr_t>(base);
    addr -= static_cast<std::uintptr_t>(static_cast<std::intptr_t>(lower)) * sizeof(P);
    return reinterpret_cast<P*>(addr);
}

template <class P>
static P* unshift(P* shifted, int lower)
{
    auto addr = reinterpret_cast<std::uintptr_t>(shifted);
    addr += static_cast<std::uintptr_t>(static_cast<std::intptr_t>(lower)) * sizeof(P);
    return reinterpret_cast<P*>(addr);
}

template <class T>
T** alloc_matrix(int nrl, int nrh, int ncl, int nch, const char* name)
{
    const long rows = static_cast<long>(nrh) - nrl + 1;
    const long cols = static_cast<long>(nch) - ncl + 1;
    T** block = (rows > 0) ? new (std::nothrow) T*[static_cast<std::size_t>(rows)] : nullptr;
    if (rows > 0 && block == nullptr) {
        array_error((std::string("allocation failure 1 in ") + name + "()").c_str());
    }
    if (block != nullptr) ++g_liveBlocks;
    T** m = shift(block, nrl);
    for (int i = nrl; i <= nrh; ++i) {
        T* row = (cols > 0) ? new (std::nothrow) T[static_cast<std::size_t>(cols)] : nullptr;
        if (cols > 0 && row == nullptr) {
            array_error((std::string("allocation failure 2 in ") + name + "()").c_str());
        }
        if (row != nullptr) ++g_liveBlocks;
        m[i] = shift(row, ncl);
    }
    return m;
}

template <class T>
void free_matrix(T** m, int nrl, int nrh, int ncl, int /*nch*/)
{
    if (m == nullptr) return;
    for (int i = nrh; i >= nrl; --i) {
        T* row = unshift(m[i], ncl);
        if (row != nullptr) --g_liveBlocks;
        delete[] row;
    }
    T** block = unshift(m, nrl);
    if (block != nullptr) --g_liveBlocks;
    delete[] block;
}

template <class T>
T*** alloc_cube(int n1l, int n1h, int n2l, int n2h, int n3l, int n3h, const char* name)
{
    const long planes = static_cast<long>(n1h) - n1l + 1;
    T*** block = (planes > 0) ? new (std::nothrow) T**[static_cast<std::size_t>(planes)] : nullptr;
    if (planes > 0 && block == nullptr) {
        array_error((std::string("allocation failure 1 in ") + name + "()").c_str());
    }
    if (block != nullptr) ++g_liveBlocks;
    T*** c = shift(block, n1l);
    const char* matrixName = (sizeof(T) == 1) ? "cmatrix" : "dmatrix";
    for (int k = n1l; k <= n1h; ++k) {
        c[k] = alloc_matrix<T>(n2l, n2h, n3l, n3h, matrixName);
    }
    return c;
}

template <class T>
void free_cube(T*** c, int n1l, int n1h, int n2l, int n2h, int n3l, int n3h)
{
    if (c == nullptr) return;
    for (int k = n1h; k >= n1l; --k) {
        free_matrix<T>(c[k], n2l, n2h, n3l, n3h);
    }
    T*** block = unshift(c, n1l);
    if (block != nullptr) --g_liveBlocks;
    delete[] block;
}

template double** alloc_matrix<double>(int, int, int, int, const char*);
template char** alloc_matrix<char>(int, int, int, int, const char*);
template void free_matrix<double>(double**, int, int, int, int);
template void free_matrix<char>(char**, int, int, int, int);
template double*** alloc_cube<double>(int, int, int, int, int, int, const char*);
template char*** alloc_cube<char>(int, int, int, int, int, int, const char*);
template void free_cube<double>(double***, int, int, int, int, int, int);
template void free_cube<char>(char***, int, int, int, int, int, int);

} // namespace tavisk::detail

// Pointer grids (the pillar grid) use the same layout.
class Pillar;
template Pillar*** tavisk::detail::alloc_matrix<Pillar*>(int, int, int, int, const char*);
template void tavisk::detail::free_matrix<Pillar*>(Pillar***, int, int, int, int);

using namespace tavisk::detail;

double** dmatrix(int nrl, int nrh, int ncl, int nch) { return alloc_matrix<double>(nrl, nrh, ncl, nch, "dmatrix"); }
char** cmatrix(int nrl, int nrh, int ncl, int nch) { return alloc_matrix<char>(nrl, nrh, ncl, nch, "cmatrix"); }
double*** dcubix(int n1l, int n1h, int n2l, int n2h, int n3l, int n3h)
{
    return alloc_cube<double>(n1l, n1h, n2l, n2h, n3l, n3h, "dcubix");
}
char*** ccubix(int n1l, int n1h, int n2l, int n2h, int n3l, int n3h)
{
    return alloc_cube<char>(n1l, n1h, n2l, n2h, n3l, n3h, "ccubix");
}

void release_dmatrix(double** m, int nrl, int nrh, int ncl, int nch) { free_matrix(m, nrl, nrh, ncl, nch); }
void release_cmatrix(char** m, int nrl, int nrh, int ncl, int nch) { free_matrix(m, nrl, nrh, ncl, nch); }
void release_dcubix(double*** c, int n1l, int n1h, int n2l, int n2h, int n3l, int n3h)
{
    free_cube(c, n1l, n1h, n2l, n2h, n3l, n3h);
}
void release_ccubix(char*** c, int n1l, int n1h, int n2l, int n2h, int n3l, int n3h)
{
    free_cube(c, n1l, n1h, n2l, n2h, n3l, n3h);
}
