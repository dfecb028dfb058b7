// kestrune-term run as a child process with pipes on its standard input, output and error,
// which are read as they come so that a test can wait for a reply before it goes on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

inline constexpr std::chrono::seconds kTermWaitLimit(60);

class TermProcess {
public:
    struct Options {
        std::vector<std::string> arguments;
        std::optional<uid_t> userId;     // run as this user and group (needs root)
        std::string standardOutputFile;  // empty: a pipe read by the test
    };

    explicit TermProcess(const Options& options);
    ~TermProcess();  // kills the child if it still runs
    TermProcess(const TermProcess&) = delete;
    TermProcess& operator=(const TermProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Write(const std::string& bytes);
    void CloseInput();
    void Signal(int number);

    // Waits (generously) until standard output holds `text`.
    bool WaitForOutput(const std::string& text);
    // Waits for the end; the exit status, or -1 when it did not exit normally within `limit`.
    int Wait(std::chrono::steady_clock::duration limit = kTermWaitLimit);

    std::string Output() const;
    std::string Errors() const;

private:
    void ReadOutputs();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::string m_outputText;
    std::string m_errorText;
    std::optional<int> m_status;
};

// A run with all of `input` on standard input, to its end.
struct TermResult {
    int status = -1;
    std::string output;
    std::string errors;
};
TermResult RunTerm(const std::vector<std::string>& arguments, const std::string& input);
