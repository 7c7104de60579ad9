#include "app/cli/stop_signals.h"

#include "core/run_interrupted.h"

#include <csignal>
#include <signal.h>

namespace {

volatile std::sig_atomic_t g_noted = 0;
struct sigaction g_previousInt {}, g_previousTerm {};

extern "C" void NoteStopSignal(int signal) { g_noted = signal; }

} // namespace

StopSignals::StopSignals()
{
    g_noted = 0;
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // One-shot: the second Ctrl-C ends the process at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
}

int StopSignals::Noted() { return g_noted; }

int StoppableDisplay::SetElapsedTime(std::int64_t seconds)
{
    const int result = m_inner.SetElapsedTime(seconds);
    if (const int signal = StopSignals::Noted(); signal != 0) {
        const char* name = signal == SIGINT ? "SIGINT (Ctrl-C)" : signal == SIGTERM ? "SIGTERM" : "a signal";
        throw RunInterrupted(std::string("The run was interrupted by ") + name + " - RM4\n", 128 + signal);
    }
    return result;
}
