// Element and Pillar: the bookkeeping of pillar finding.
//
// A pillar is a maximal set of unmined elements of one seam connected through
// shared edges.  Each Pillar is a node of the model's doubly linked pillar list
// (creation order) and owns a doubly linked list of its Elements (order of
// addition; an absorbed pillar's elements follow as one block in their own
// order).  The model's pillar grid names, for every unmined element, the
// pillar that holds it.
#pragma once

class Pillar;

class Element {
public:
    Element(int x, int y, char code, Pillar* pillar);
    // Also links itself behind `after`.
    Element(int x, int y, char code, Pillar* pillar, Element* after);
    virtual ~Element() = default;

    int m_x;
    int m_y;
    char m_code;
    Element* m_next = nullptr;
    Element* m_prev = nullptr;
    Pillar* m_pillar;
};

class Pillar {
public:
    Pillar(int x, int y, char code);
    // Also links the new pillar behind `after` in the pillar list.
    Pillar(int x, int y, char code, Pillar* after);
    virtual ~Pillar() = default; // does not touch the elements; Clear() does

    void AddElement(int x, int y, char code);
    // Merges `other` into this pillar: its elements follow this pillar's, the
    // grid names this pillar for them, and `other` leaves the list [first,
    // last] and is destroyed.
    void Absorb(Pillar* other, Pillar*** grid, Pillar*& first, Pillar*& last);
    void SetNext(Pillar* next) { m_next = next; }
    // Destroys the elements from the last to the first.
    void Clear();

    Pillar* m_next = nullptr;
    Pillar* m_prev = nullptr;
    Element* m_firstElement = nullptr;
    Element* m_lastElement = nullptr;
    int m_numElements = 0;
};

struct ElementGrid;
struct RunGrids;
struct RunState;
class Notices;

// Builds the pillar list (state) and the pillar grid (grids.m_pillarGrid) of a
// seam from its codes (grids.m_codes): each pillar a maximal set of unmined
// elements connected through shared edges, the list in creation order.  The
// previous list must have been deleted; DeletePillars becomes the state's
// release, so a list still held when the model goes away is freed.
void FindPillars(const ElementGrid& elements, RunGrids& grids, RunState& state, Notices& notices, int seam);

// Destroys every pillar and its elements, from the last to the first, and
// empties the list.  An empty list stays empty.
void DeletePillars(RunState& state);
