// Pillar bookkeeping: the Element and Pillar lists, pillar finding and the
// release of the pillar list.

#include "evaluation/pillar.h"

#include "core/model_dat.h"
#include "input/step_codes.h"

#include <new>

Element::Element(int x, int y, char code, Pillar* pillar) : m_x(x), m_y(y), m_code(code), m_pillar(pillar) {}

Element::Element(int x, int y, char code, Pillar* pillar, Element* after)
    : m_x(x), m_y(y), m_code(code), m_pillar(pillar)
{
    after->m_next = this;
    m_prev = after;
    m_next = nullptr;
}

Pillar::Pillar(int x, int y, char code)
{
    m_firstElement = new Element(x, y, code, this);
    m_lastElement = m_firstElement;
    m_numElements = 1;
}

Pillar::Pillar(int x, int y, char code, Pillar* after) : Pillar(x, y, code)
{
    after->m_next = this;
    m_prev = after;
}

void Pillar::AddElement(int x, int y, char code)
{
    Element* e = new Element(x, y, code, this, m_lastElement);
    m_lastElement = e;
    ++m_numElements;
}

void Pillar::Absorb(Pillar* other, Pillar*** grid, Pillar*& first, Pillar*& last)
{
    // 1. The other pillar's elements follow ours as one block.
    Element* const block = other->m_firstElement;
    m_lastElement->m_next = block;
    block->m_prev = m_lastElement;
    m_lastElement = other->m_lastElement;
    m_numElements += other->m_numElements;

    // 2. They now belong to this pillar, in the list and in the grid.
    for (Element* e = block; e != nullptr; e = e->m_next) {
        e->m_pillar = this;
        grid[e->m_x][e->m_y] = this;
    }

    // 3. The other pillar leaves the pillar list.
    if (other->m_prev == nullptr) {
        first = other->m_next;
        if (first != nullptr) first->m_prev = nullptr;
        else last = nullptr;
    } else if (other->m_next != nullptr) {
        other->m_next->m_prev = other->m_prev;
        other->m_prev->m_next = other->m_next;
    } else {
        other->m_prev->m_next = nullptr;
        last = other->m_prev;
    }

    // 4. Its elements are ours now; only the pillar itself goes.
    other->m_firstElement = nullptr;
    other->m_lastElement = nullptr;
    other->m_numElements = 0;
    delete other;
}

void Pillar::Clear()
{
    Element* e = m_lastElement;
    while (e != nullptr) {
        Element* const prev = e->m_prev;
        delete e;
        e = prev;
    }
    m_firstElement = nullptr;
    m_lastElement = nullptr;
    m_numElements = 0;
}

void FindPillars(const ElementGrid& elements, RunGrids& grids, RunState& state, Notices& notices, int seam)
{
    const int NX = elements.m_numX, NY = elements.m_numY;
    Pillar*** const grid = grids.m_pillarGrid.get();
    char** const codes = grids.m_codes[seam];
    Pillar*& first = state.m_firstPillar;
    Pillar*& last = state.m_lastPillar;

    // 1. An empty list and an empty grid; the model releases a list it still
    // holds when it goes away.
    first = nullptr;
    last = nullptr;
    state.m_releasePillars = &DeletePillars;
    for (int x = 1; x <= NX; ++x)
        for (int y = 1; y <= NY; ++y) grid[x][y] = nullptr;

    try {
        // 2. One scan, column by column; a run of unmined elements along y
        // joins the pillar of the element below it, and a meeting with the
        // pillar of the column before merges the two.
        for (int x = 1; x <= NX; ++x) {
            bool belowUnmined = false;
            for (int y = 1; y <= NY; ++y) {
                const char c = codes[x][y];
                if (CodeToIndex(c, notices) == kMinedOutCode) {
                    belowUnmined = false;
                } else if (!belowUnmined) {
                    Pillar* const A = (x > 1) ? grid[x - 1][y] : nullptr;
                    if (A != nullptr) {
                        A->AddElement(x, y, c);
                        grid[x][y] = A;
                    } else {
                        Pillar* p = nullptr;
                        if (last == nullptr) {
                            p = new Pillar(x, y, c);
                            first = p;
                        } else {
                            p = new Pillar(x, y, c, last);
                        }
                        last = p;
                        grid[x][y] = p;
                    }
                    belowUnmined = true;
                } else {
                    Pillar* const L = grid[x][y - 1];
                    L->AddElement(x, y, c);
                    grid[x][y] = L;
                    if (x > 1) {
                        Pillar* const A = grid[x - 1][y];
                        if (A != nullptr && A != L) A->Absorb(L, grid, first, last);
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        DeletePillars(state);
        throw FatalError("Out of Memory while Finding Pillars - FP1\n", 1);
    }
}

void DeletePillars(RunState& state)
{
    Pillar*& first = state.m_firstPillar;
    Pillar*& last = state.m_lastPillar;
    Pillar* p = last;
    while (p != nullptr) {
        Pillar* const prev = p->m_prev;
        p->Clear();
        delete p;
        if (prev != nullptr) prev->SetNext(nullptr);
        last = prev;
        p = prev;
    }
    first = nullptr;
    last = nullptr;
}
