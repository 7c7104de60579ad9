// RecordingDisplay: a ProgressDisplay that writes every call into a list of
// texts ("SetPhaseText(Finished)", "SetIteration(250,0.0001234)"), and
// RecordingNotices, which keeps message boxes and console text.  Tests look
// at the order and the values of the calls.
#pragma once

#include "core/notices.h"
#include "core/progress_display.h"

#include <string>
#include <vector>

class RecordingDisplay : public ProgressDisplay {
public:
    std::vector<std::string> calls;
    // When > 0, the n-th SetElapsedTime call throws the quit request.
    int quitAtElapsedCall = 0;
    int elapsedCalls = 0;

    int SetPhaseText(std::string text) override;
    int SetStep(int n) override;
    int SetPrimarySeam(int n) override;
    int SetSecondarySeam(int n) override;
    int SetDetailLevel(int n) override;
    int SetIteration(int n, float change) override;
    int SetElapsedTime(std::int64_t seconds) override;
    int SetGridline(int row, int position) override;
    int BeginSORDisplay() override;
    int EndSORDisplay() override;
    int BeginSeamDisplay() override;
    int EndRunDisplay() override;
    int BeginProjectionDisplay() override;
    int EndProjectionDisplay() override;
    int ShowStressProjection() override;
    int ShowDisplacementProjection() override;

    // Calls whose text starts with `prefix`, in order.
    std::vector<std::string> Matching(const std::string& prefix) const;
    int Count(const std::string& prefix) const { return static_cast<int>(Matching(prefix).size()); }
};

class RecordingNotices : public Notices {
public:
    std::vector<std::string> boxes;
    std::string console;
    void MessageBox(const std::string& text) override { boxes.push_back(text); }
    void StandardOutput(const std::string& text) override { console += text; }
};
