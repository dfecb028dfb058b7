// A program run as a child with three pipes, found on the PATH and started without a shell
// (posix_spawnp; CreateProcessW on Windows), with no terminal or console to ask on and out of
// reach of Ctrl+C at ours. Its output and errors are read, and its input written, without
// blocking: wait on the Watch... waitables first (WaitReady).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Waitable.h"

namespace Platform {

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();  // Ends it (End)
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `arguments[0]` is the program. False with a reason in `failure`.
    bool Start(const std::vector<std::string>& arguments, std::string& failure);

    Waitable WatchOutput();
    Waitable WatchErrors();
    // Writable while WriteInput takes bytes; empty once the input is closed.
    Waitable WatchInput();
    // As read(2): bytes, 0 at the end, -1 with errno.
    long ReadOutput(char* buffer, std::size_t size);
    long ReadErrors(char* buffer, std::size_t size);
    // As a non-blocking write(2): bytes taken, -1 with errno (EAGAIN: try again when writable).
    long WriteInput(const char* bytes, std::size_t size);
    void CloseInput();

    // Closes its input, asks it to end (SIGTERM; on Windows it is given a moment to end by
    // itself, then stopped), waits for it and returns its exit status (128 + the signal's
    // number after a signal); -1 when none ran.
    int End();
    // Waits for it to end by itself (after its input is closed, say); then as End.
    int WaitForExit();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace Platform
