// Flags for open(2) that mean the same on every platform.
#pragma once

#include <fcntl.h>

namespace Platform {

#ifdef _WIN32
// Never handed to a child process, and bytes never translated (no CR LF, no Ctrl-Z end).
inline constexpr int kOpenPrivate = O_BINARY | O_NOINHERIT;
// Windows opens neither blocks on a pipe nor takes a controlling terminal.
inline constexpr int kOpenNoWait = 0;
#else
inline constexpr int kOpenPrivate = O_CLOEXEC;
// Never blocks on a FIFO without a writer, never takes a controlling terminal.
inline constexpr int kOpenNoWait = O_NONBLOCK | O_NOCTTY;
#endif

// After an open with kOpenNoWait: reads and writes block again. False with errno on failure.
bool EndNoWait(int fd);

}  // namespace Platform
