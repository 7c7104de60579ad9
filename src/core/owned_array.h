// OwnedMatrix and OwnedCube: ownership of the one-based arrays of arrays.h.
//
// Each holds at most one array together with the bounds it was allocated
// with, and releases it exactly once: by Release(), by a new Allocate(), or
// when the owner goes away (so that an error thrown in the middle of a run
// leaks nothing).  Indexing is the raw one-based pointer's: m[i][j], c[k][i][j],
// and both convert to the raw pointer so kernels can take plain T** / T***.
#pragma once

#include "core/arrays.h"

#include <utility>

template <class T>
class OwnedMatrix {
public:
    OwnedMatrix() = default;
    ~OwnedMatrix() { Release(); }
    OwnedMatrix(const OwnedMatrix&) = delete;
    OwnedMatrix& operator=(const OwnedMatrix&) = delete;
    OwnedMatrix(OwnedMatrix&& o) noexcept { *this = std::move(o); }
    OwnedMatrix& operator=(OwnedMatrix&& o) noexcept
    {
        if (this != &o) {
            Release();
            std::swap(m_p, o.m_p);
            m_nrl = o.m_nrl; m_nrh = o.m_nrh; m_ncl = o.m_ncl; m_nch = o.m_nch;
        }
        return *this;
    }

    void Allocate(int nrl, int nrh, int ncl, int nch)
    {
        Release();
        m_p = tavisk::detail::alloc_matrix<T>(nrl, nrh, ncl, nch, sizeof(T) == 1 ? "cmatrix" : "dmatrix");
        m_nrl = nrl; m_nrh = nrh; m_ncl = ncl; m_nch = nch;
    }
    void Release()
    {
        if (m_p != nullptr) {
            tavisk::detail::free_matrix<T>(m_p, m_nrl, m_nrh, m_ncl, m_nch);
            m_p = nullptr;
        }
    }
    // Set every element in the allocated range to v.
    void Fill(T v)
    {
        for (int i = m_nrl; i <= m_nrh; ++i)
            for (int j = m_ncl; j <= m_nch; ++j) m_p[i][j] = v;
    }

    bool Held() const { return m_p != nullptr; }
    T** get() const { return m_p; }
    operator T**() const { return m_p; }
    T* operator[](int i) const { return m_p[i]; }
    int RowLow() const { return m_nrl; }
    int RowHigh() const { return m_nrh; }
    int ColLow() const { return m_ncl; }
    int ColHigh() const { return m_nch; }

private:
    T** m_p = nullptr;
    int m_nrl = 0, m_nrh = -1, m_ncl = 0, m_nch = -1;
};

template <class T>
class OwnedCube {
public:
    OwnedCube() = default;
    ~OwnedCube() { Release(); }
    OwnedCube(const OwnedCube&) = delete;
    OwnedCube& operator=(const OwnedCube&) = delete;

    void Allocate(int n1l, int n1h, int n2l, int n2h, int n3l, int n3h)
    {
        Release();
        m_p = tavisk::detail::alloc_cube<T>(n1l, n1h, n2l, n2h, n3l, n3h, sizeof(T) == 1 ? "ccubix" : "dcubix");
        m_b[0] = n1l; m_b[1] = n1h; m_b[2] = n2l; m_b[3] = n2h; m_b[4] = n3l; m_b[5] = n3h;
    }
    void Release()
    {
        if (m_p != nullptr) {
            tavisk::detail::free_cube<T>(m_p, m_b[0], m_b[1], m_b[2], m_b[3], m_b[4], m_b[5]);
            m_p = nullptr;
        }
    }
    // Set every element of plane k over its allocated rows and columns to v.
    void FillPlane(int k, T v)
    {
        for (int i = m_b[2]; i <= m_b[3]; ++i)
            for (int j = m_b[4]; j <= m_b[5]; ++j) m_p[k][i][j] = v;
    }

    bool Held() const { return m_p != nullptr; }
    T*** get() const { return m_p; }
    operator T***() const { return m_p; }
    T** operator[](int k) const { return m_p[k]; }

private:
    T*** m_p = nullptr;
    int m_b[6] = {0, -1, 0, -1, 0, -1};
};

using DMatrix = OwnedMatrix<double>;
using CMatrix = OwnedMatrix<char>;
using DCube = OwnedCube<double>;
using CCube = OwnedCube<char>;
