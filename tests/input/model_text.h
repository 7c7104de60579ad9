// ModelText: the text of a small valid input file, line by line, for tests
// that change one line or cut the file short (malformed files are written
// as text on purpose; valid models are written with WriteInput elsewhere);
// and ReadModel, which writes a text as model.inp in a temporary folder and
// reads it with a recording notice sink.
#pragma once

#include "core/model_dat.h"
#include "input/input_error.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "input/step_codes.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

struct ModelText {
    std::string title = "Test model";
    std::string host = "0.25,1000000,10,1,0,0";
    std::vector<std::string> line2a; // present when the coal-set flag is 1
    std::string materials = "1,0";
    std::vector<std::string> materialLines = {"1,300000,120000,0,0,0"};
    std::vector<std::string> coalSets;
    std::string grid = "10,10,10,1.1";
    std::vector<std::string> seams = {"0,0,-500,6"};
    std::string control = "1.8,0.001,1000,1,1,0,0,0,0,0,0,0,0";
    std::string bc = "0,0,0,0";
    std::string offSeam; // written when not empty
    std::string fault;   // written when not empty
    std::string codes = std::string(100, 'A');

    std::vector<std::string> HeaderLines() const
    {
        std::vector<std::string> lines{title, host};
        lines.insert(lines.end(), line2a.begin(), line2a.end());
        lines.push_back(materials);
        lines.insert(lines.end(), materialLines.begin(), materialLines.end());
        lines.insert(lines.end(), coalSets.begin(), coalSets.end());
        lines.push_back(grid);
        lines.insert(lines.end(), seams.begin(), seams.end());
        lines.push_back(control);
        lines.push_back(bc);
        if (!offSeam.empty()) lines.push_back(offSeam);
        if (!fault.empty()) lines.push_back(fault);
        return lines;
    }
    // The whole file.
    std::string Text() const { return FirstLines(HeaderLines().size()) + codes; }
    // The first n header lines, each with its line end.
    std::string FirstLines(std::size_t n) const
    {
        std::string out;
        const std::vector<std::string> lines = HeaderLines();
        for (std::size_t i = 0; i < n && i < lines.size(); ++i) out += lines[i] + "\n";
        return out;
    }
};

// Runs `operation` as a front end does: 0 when it succeeds, else the status
// of the InputError that stopped it, whose message goes to `message` and
// whose second text to `detail`.
template <class Operation>
int InputStatus(Operation&& operation, std::string* message = nullptr, std::string* detail = nullptr)
{
    try {
        operation();
        return 0;
    } catch (const InputError& e) {
        if (message != nullptr) *message = e.Message();
        if (detail != nullptr) *detail = e.Detail();
        return e.Status();
    }
}

// A model read from a file of its own in a temporary folder.
struct ReadModel {
    TempDir dir;
    RecordingNotices notices;
    SilentDisplay display;
    CModelDat model;
    int result = -1;
    std::vector<std::string> errors; // the message of the last failed read or echo
    std::string detail;              // and its second text

    ReadModel()
    {
        model.m_pNotices = &notices;
        model.m_pDlg = &display;
        model.SetInputPath(dir.File("model.inp"));
    }
    explicit ReadModel(const std::string& text) : ReadModel() { Read(text); }
    int Read(const std::string& text)
    {
        dir.Write("model.inp", text);
        result = Run([this] { ReadInput(model); });
        return result;
    }
    // The echo: 0, or the status of its failure.
    int Print() { return Run([this] { PrintInput(model); }); }
    std::string StepFile(int n) const { return ReadFile(StepCodeFileName(model, n)); }

private:
    template <class Operation>
    int Run(Operation&& operation)
    {
        notices.boxes.clear();
        errors.clear();
        detail.clear();
        std::string message;
        const int status = InputStatus(operation, &message, &detail);
        if (status != 0) errors.push_back(message);
        return status;
    }
};
