// kestrune-term run as a child process with pipes on its standard input, output and error,
// which are read as they come so that a test can wait for a reply before it goes on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

inline constexpr std::chrono::seconds kTermWaitLimit(60);

class TermProcess {
public:
    struct Options {
        std::vector<std::string> arguments;
        std::optional<uid_t> userId;     // run as this user and group (needs root)
        std::string standardOutputFile;  // empty: a pipe read by the test
    };

    explicit TermProcess(const Options& options);

    bool Started() const { return m_process.Started(); }
    void Write(const std::string& bytes);
    void CloseInput() { m_process.CloseInput(); }
    void Signal(int number) { m_process.Signal(number); }

    // Waits (generously) until standard output holds `text`.
    bool WaitForOutput(const std::string& text);
    // Waits for the end; the exit status, or -1 when it did not exit normally within `limit`.
    int Wait(std::chrono::steady_clock::duration limit = kTermWaitLimit);

    std::string Output() const { return m_process.Output(); }
    std::string Errors() const { return m_process.Errors(); }

private:
    ChildProcess m_process;
};

// A run with all of `input` on standard input, to its end.
struct TermResult {
    int status = -1;
    std::string output;
    std::string errors;
};
TermResult RunTerm(const std::vector<std::string>& arguments, const std::string& input);
