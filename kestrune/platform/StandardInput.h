// The program's standard input as something to wait on and read from: descriptor 0 on POSIX
// systems; on Windows, where neither a pipe nor a console can be waited on for bytes, a thread
// that reads one block at a time ahead (never more) and signals when it holds one.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/Waitable.h"

namespace Platform {

class StandardInput {
public:
    StandardInput();
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // Ready while Read would not block. On Windows the first call starts the reading: set the
    // console's mode (ConsoleMode) before it.
    Waitable Watch();
    // As read(2): the byte count, 0 at the end of the input, -1 with errno on failure.
    long Read(char* buffer, std::size_t size);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace Platform
