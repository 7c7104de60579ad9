// ModelText: the text of a small valid input file, line by line, for tests
// that change one line or cut the file short; and ReadModel, which writes a
// text as model.inp in a temporary folder and reads it with a recording
// notice sink.
#pragma once

#include "core/model_dat.h"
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

// A model read from a file of its own in a temporary folder.
struct ReadModel {
    TempDir dir;
    RecordingNotices notices;
    SilentDisplay display;
    CModelDat model;
    int result = -1;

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
        notices.boxes.clear();
        result = model.ReadInput();
        return result;
    }
    std::string StepFile(int n) const { return ReadFile(model.StepCodeFileName(n)); }
};
