// A program run as a child process with pipes on its standard input, output and error. A thread
// of its own reads both outputs as they come, so that a test can wait for a reply before it goes
// on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> command;  // the program's path, then its arguments
        // The argument vector as the program sees it, when not `command` (argv[0] the path run).
        std::optional<std::vector<std::string>> argumentVector;
        std::optional<uid_t> userId;  // run a copy as this user and group (needs root)
        // Runs in the child before it changes user and starts the program; false ends the child
        // with status 126. Only calls that are safe after fork.
        std::function<bool()> prepareChild;
        std::string standardOutputFile;  // empty: a pipe read by the test
        bool ownSession = false;         // out of reach of the test's terminal signals
        // Each piece of standard output, on the reader thread; an empty piece at its end.
        std::function<void(std::string_view)> onOutput;
    };

    explicit ChildProcess(Options options);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // All of `bytes`, unless the child's input is closed or gone: false then.
    bool Write(std::string_view bytes);
    void CloseInput();
    void Signal(int number);

    // Waits for the end and for both outputs to close: the raw wait status, or nothing when the
    // child did not end within `limit`.
    std::optional<int> Wait(std::chrono::steady_clock::duration limit);

    std::string Output() const;
    std::string Errors() const;

private:
    void ReadOutputs();

    Options m_options;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;  // guards the texts
    std::string m_outputText;
    std::string m_errorText;
    std::optional<int> m_rawStatus;
};
