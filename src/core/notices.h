// Notices: how the engine tells the user something outside the progress
// display.
//
// MessageBox is a message the user must see (a reader's failure, a file that
// could not be opened while the run goes on); the window shows a modal box,
// the command line writes it to standard error.  StandardOutput is the
// engine's console text (warnings with their location lines, progress rows of
// long loops); the command line decides whether to print it.  The engine never
// writes to the process's streams itself, so tests can capture both.
#pragma once

#include <cstdio>
#include <string>

class CModelDat;

class Notices {
public:
    virtual ~Notices() = default;
    virtual void MessageBox(const std::string& text) = 0;
    virtual void StandardOutput(const std::string& text) = 0;
    // Called by the run driver after every seam solve, with the number of
    // roof-floor contact warnings (ES1a) that solve wrote as console text
    // (iterations is -1 for a solve that was ended by a fatal error).
    // A front end that hides the console text can report the count instead.
    virtual void SolveFinished(int /*step*/, int /*seam*/, int /*level*/, int /*iterations*/,
                               long /*es1aWarnings*/) {}
    // Called by the session when an input file has been read successfully,
    // before its echo is written (the window says so in a box).
    virtual void ModelRead() {}
    // Called by the run driver when a step is complete (its result files
    // written and recorded), while the run grids still hold its values: a
    // front end may copy them (the Python package does, rather than read the
    // result files back).
    virtual void StepComplete(const CModelDat& /*model*/, int /*step*/) {}
};

// Messages to standard error, console text to standard output.
class StreamNotices : public Notices {
public:
    void MessageBox(const std::string& text) override
    {
        std::fputs(text.c_str(), stderr);
        if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
    }
    void StandardOutput(const std::string& text) override { std::fputs(text.c_str(), stdout); }
};
