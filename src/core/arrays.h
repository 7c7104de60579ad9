// One-based numeric arrays.
//
// A matrix with rows nrl..nrh and columns ncl..nch is a pointer m such that
// m[i][j] addresses element (i, j): one block of row pointers and one separate
// block of elements per row, with the lower bounds folded into the pointers at
// allocation, so an access costs one pointer per dimension and no arithmetic
// on the bounds.  A cube c with planes n1l..n1h is a block of plane pointers,
// each plane a matrix made by the matrix allocator of the same element type.
//
// Contract: elements are not cleared; the caller releases an array with the
// release operation of its kind and the bounds it was allocated with.  An
// allocation failure goes to array_error, which writes its message and
// "...now exiting to the system..." to standard error and throws a
// FatalError with status 1 (the front end then exits; nothing is returned).
//
// OwnedMatrix and OwnedCube (owned_array.h) wrap these so that every array is
// released exactly once.
#pragma once

#include <cstddef>

[[noreturn]] void array_error(const char* message);

namespace tavisk::detail {

// Number of memory blocks the allocators currently hold (row, pointer and
// plane blocks alike); lets tests check that every array is released once.
extern long g_liveBlocks;

template <class T>
T** alloc_matrix(int nrl, int nrh, int ncl, int nch, const char* name);
template <class T>
void free_matrix(T** m, int nrl, int nrh, int ncl, int nch);
template <class T>
T*** alloc_cube(int n1l, int n1h, int n2l, int n2h, int n3l, int n3h, const char* name);
template <class T>
void free_cube(T*** c, int n1l, int n1h, int n2l, int n2h, int n3l, int n3h);

} // namespace tavisk::detail

double** dmatrix(int nrl, int nrh, int ncl, int nch);
char** cmatrix(int nrl, int nrh, int ncl, int nch);
double*** dcubix(int n1l, int n1h, int n2l, int n2h, int n3l, int n3h);
char*** ccubix(int n1l, int n1h, int n2l, int n2h, int n3l, int n3h);

void release_dmatrix(double** m, int nrl, int nrh, int ncl, int nch);
void release_cmatrix(char** m, int nrl, int nrh, int ncl, int nch);
void release_dcubix(double*** c, int n1l, int n1h, int n2l, int n2h, int n3l, int n3h);
void release_ccubix(char*** c, int n1l, int n1h, int n2l, int n2h, int n3l, int n3h);
