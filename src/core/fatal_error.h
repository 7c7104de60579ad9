// FatalError: the one way the engine ends a run or a read early.
//
// Every condition after which the program must stop (an allocation failure, a
// material code no law can evaluate, the SOR iteration limit, a file that could
// not be written completely, the user closing the window during a run) throws
// a FatalError carrying the text to show and the process exit status.  Library
// code never calls exit(); the front end catches the error, shows `message`
// (and `detail`, the second box, when it is not empty) and exits with `status`.
//
// Tag() is the message tag that ends the first line of the text, as in
// "Maximum Number of Iterations Reached - SOR1" (empty when there is none):
// tests and the run record identify an error by it.
//
// A quit request from the window is a FatalError with status 0 and no text.
// `alreadyReported` is set when the text has already been written to the
// standard error stream (the array allocators do that themselves).
#pragma once

#include <cctype>
#include <stdexcept>
#include <string>

class FatalError : public std::runtime_error {
public:
    FatalError(std::string message, int status, std::string detail = {},
               bool alreadyReported = false)
        : std::runtime_error(message), m_message(std::move(message)),
          m_detail(std::move(detail)), m_status(status),
          m_alreadyReported(alreadyReported) {}

    const std::string& Message() const { return m_message; }
    const std::string& Detail() const { return m_detail; }
    int Status() const { return m_status; }
    bool AlreadyReported() const { return m_alreadyReported; }
    bool IsQuit() const { return m_status == 0 && m_message.empty(); }
    std::string Tag() const
    {
        std::string line = m_message.substr(0, m_message.find('\n'));
        const auto dash = line.rfind(" - ");
        if (dash == std::string::npos) return {};
        line = line.substr(dash + 3);
        for (char c : line)
            if (!std::isalnum(static_cast<unsigned char>(c))) return {};
        return line;
    }

    // The quit request seen while the window's events were being processed.
    static FatalError Quit() { return FatalError({}, 0); }

private:
    std::string m_message;
    std::string m_detail;
    int m_status;
    bool m_alreadyReported;
};
