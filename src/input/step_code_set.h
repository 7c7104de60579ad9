// StepCodes: the material codes of every mining step of a model, in memory.
//
// The input file holds, after its header lines, the code of every element of
// every seam for every step; the reader copies each step into a step code file
// of its own.  StepCodes holds the same codes in the same order, so that a
// program that builds or changes a model can hand them to WriteInput: for each
// step n = 1..N, for each seam s = 1..S, the rows y = NY down to 1, each row
// the elements x = 1..NX.  A code is one character: 'A'..'Z' and 'a'..'z'
// select materials 1..52, '1' marks a mined-out element, '0' is accepted by
// the reader and refused by the calculations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CModelDat;

class StepCodes {
public:
    StepCodes() = default;
    // numSteps steps of numSeams seams of numX x numY elements, every code `fill`.
    // A negative count counts as 0.
    StepCodes(int numSteps, int numSeams, int numX, int numY, char fill = 'A');

    int NumSteps() const { return static_cast<int>(m_steps.size()); }
    int NumSeams() const { return m_numSeams; }
    int NumX() const { return m_numX; }
    int NumY() const { return m_numY; }

    // Code of element (x, y) of seam s at step n (all one-based).
    char& At(int step, int seam, int x, int y) { return m_steps[Index(step)][Offset(seam, x, y)]; }
    char At(int step, int seam, int x, int y) const { return m_steps[Index(step)][Offset(seam, x, y)]; }
    // All codes of step n in file order (S x NY x NX characters).
    const std::string& Step(int step) const { return m_steps[Index(step)]; }
    std::string& Step(int step) { return m_steps[Index(step)]; }

    bool operator==(const StepCodes&) const = default;

private:
    static std::size_t Index(int step) { return static_cast<std::size_t>(step - 1); }
    std::size_t Offset(int seam, int x, int y) const
    {
        const auto nx = static_cast<std::size_t>(m_numX), ny = static_cast<std::size_t>(m_numY);
        return (static_cast<std::size_t>(seam - 1) * ny + (ny - static_cast<std::size_t>(y))) * nx +
               static_cast<std::size_t>(x - 1);
    }

    int m_numSeams = 0, m_numX = 0, m_numY = 0;
    std::vector<std::string> m_steps;
};

// The codes of steps 1..m_numSteps of a model that was read successfully,
// from the step code files the reader wrote next to its input file.  Throws
// FatalError (status 1) naming the file when one cannot be opened or ends
// before its last code.
StepCodes LoadStepCodes(const CModelDat& model);
