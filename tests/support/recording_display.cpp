/*
 * Logs progress calls as text in the order they arrive, so a test can compare a run's sequence
 * with what it expects. The setters and the begin, end and show calls append to the one list and
 * return 1. SetElapsedTime can also end a run by throwing, and Matching filters the list
 * afterwards.
 */
#include "support/recording_display.h"

#include "core/fatal_error.h"

#include <cstdio>

namespace {
// Wide enough for the 64-bit seconds as well as the int arguments.
std::string Num(long long v) { return std::to_string(v); }
} // namespace

int RecordingDisplay::SetPhaseText(std::string text) { calls.push_back("SetPhaseText(" + text + ")"); return 1; }
int RecordingDisplay::SetStep(int n) { calls.push_back("SetStep(" + Num(n) + ")"); return 1; }
int RecordingDisplay::SetPrimarySeam(int n) { calls.push_back("SetPrimarySeam(" + Num(n) + ")"); return 1; }
int RecordingDisplay::SetSecondarySeam(int n) { calls.push_back("SetSecondarySeam(" + Num(n) + ")"); return 1; }
int RecordingDisplay::SetDetailLevel(int n) { calls.push_back("SetDetailLevel(" + Num(n) + ")"); return 1; }
int RecordingDisplay::SetIteration(int n, float change)
{
    char buf[64];
    // Nine significant digits tell any two different floats apart, so tests can compare changes
    // exactly.
    std::snprintf(buf, sizeof buf, "SetIteration(%d,%.9g)", n, static_cast<double>(change));
    calls.push_back(buf);
    return 1;
}
int RecordingDisplay::SetElapsedTime(std::int64_t seconds)
{
    calls.push_back("SetElapsedTime(" + Num(seconds) + ")");
    ++elapsedCalls;
    // The call is logged and counted before the throw: with 3, two calls return and the third is
    // in the list when the quit leaves. The equality test means later calls return normally again.
    if (quitAtElapsedCall > 0 && elapsedCalls == quitAtElapsedCall) throw FatalError::Quit();
    return 1;
}
int RecordingDisplay::SetGridline(int row, int position)
{
    calls.push_back("SetGridline(" + Num(row) + "," + Num(position) + ")");
    return 1;
}
int RecordingDisplay::BeginSORDisplay() { calls.push_back("BeginSORDisplay()"); return 1; }
int RecordingDisplay::EndSORDisplay() { calls.push_back("EndSORDisplay()"); return 1; }
int RecordingDisplay::BeginSeamDisplay() { calls.push_back("BeginSeamDisplay()"); return 1; }
int RecordingDisplay::EndRunDisplay() { calls.push_back("EndRunDisplay()"); return 1; }
int RecordingDisplay::BeginProjectionDisplay() { calls.push_back("BeginProjectionDisplay()"); return 1; }
int RecordingDisplay::EndProjectionDisplay() { calls.push_back("EndProjectionDisplay()"); return 1; }
int RecordingDisplay::ShowStressProjection() { calls.push_back("ShowStressProjection()"); return 1; }
int RecordingDisplay::ShowDisplacementProjection() { calls.push_back("ShowDisplacementProjection()"); return 1; }

std::vector<std::string> RecordingDisplay::Matching(const std::string& prefix) const
{
    std::vector<std::string> out;
    // rfind from position 0 can match only at the start of the text. "SetStep(1" also finds
    // "SetStep(12)", so close the bracket to select one value; an empty prefix returns the whole
    // list.
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}
