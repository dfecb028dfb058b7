// Windows only: a pipe, console or file handle made something to wait on for bytes. Neither a
// pipe nor a console can be waited on for that, so a thread reads one block ahead (never more)
// and signals an event while it holds one, or the end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "platform/Waitable.h"

namespace Platform {

class PipeReader {
public:
    // With `takeOver` the handle is closed once both this and the thread are done with it
    // (a handle must not be closed under a read in progress); otherwise it stays the
    // caller's and must outlive the reading.
    PipeReader(HANDLE handle, bool takeOver);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // The first call starts the thread.
    Waitable Watch();
    // As read(2): the byte count, 0 at the end, -1 with errno. Blocks while nothing waits.
    long Read(char* buffer, std::size_t size);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace Platform
