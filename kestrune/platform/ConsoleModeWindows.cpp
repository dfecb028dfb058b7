/*
 * Switches the console's modes for typing and asks about the standard streams, all through handles
 * that HandleOf finds for descriptors. Begin needs the input to be a console, but treats the two
 * outputs as optional and records in Saved what it changed. The destructor works from that record
 * and does nothing when Begin never succeeded.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/ConsoleMode.h"

namespace Platform {

namespace {

// The standard descriptors go to GetStdHandle, others to the C runtime's own table. The result may
// be null or INVALID_HANDLE_VALUE, so callers test for both.
HANDLE HandleOf(int fd) {
    switch (fd) {
        case 0:
            return ::GetStdHandle(STD_INPUT_HANDLE);
        case 1:
            return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case 2:
            return ::GetStdHandle(STD_ERROR_HANDLE);
        default:
            return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    }
}

}  // namespace

// A null entry in `outputs` marks a stream whose mode was not changed, which the destructor skips.
struct ConsoleMode::Saved {
    HANDLE input = nullptr;
    DWORD inputMode = 0;
    HANDLE outputs[2] = {nullptr, nullptr};
    DWORD outputModes[2] = {0, 0};
};

bool ConsoleMode::Begin(int fd) {
    const HANDLE input = HandleOf(fd);
    DWORD inputMode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &inputMode)) {
        return false;
    }
    // Keys come one by one as the bytes a terminal sends; Ctrl+C stays an end request.
    DWORD raw = inputMode;
    raw &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    raw |= ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_PROCESSED_INPUT;
    if (!::SetConsoleMode(input, raw)) return false;
    // Allocated only once the input is switched, so the failing returns above have nothing to free
    // and leave m_saved as it was.
    auto* saved = new Saved;
    saved->input = input;
    saved->inputMode = inputMode;
    // The line being typed is drawn and erased with escape sequences.
    for (int i = 0; i < 2; ++i) {
        // Index 0 is descriptor 1, index 1 is descriptor 2.
        const HANDLE output = HandleOf(i + 1);
        DWORD mode = 0;
        if (output == nullptr || output == INVALID_HANDLE_VALUE ||
            !::GetConsoleMode(output, &mode)) {
            // Output sent to a file or pipe has no console mode; Begin still succeeds.
            continue;
        }
        if (::SetConsoleMode(output,
                             mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            saved->outputs[i] = output;
            saved->outputModes[i] = mode;
        }
    }
    delete m_saved;
    m_saved = saved;
    return true;
}

// A Windows console has no editing keys of its own to take over.
EditingKeys ConsoleMode::Keys() const { return EditingKeys{}; }

ConsoleMode::~ConsoleMode() {
    if (m_saved == nullptr) return;
    ::SetConsoleMode(m_saved->input, m_saved->inputMode);
    for (int i = 0; i < 2; ++i) {
        if (m_saved->outputs[i] != nullptr) {
            ::SetConsoleMode(m_saved->outputs[i], m_saved->outputModes[i]);
        }
    }
    delete m_saved;
}

bool IsTerminal(int fd) {
    const HANDLE handle = HandleOf(fd);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

int ScreenColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE handle = HandleOf(fd);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !::GetConsoleScreenBufferInfo(handle, &info)) {
        return 0;
    }
    // Both edges are inclusive: Left 0 and Right 119 make 120 columns. The visible window counts,
    // not the wider buffer behind it.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void UseBinaryStandardStreams() {
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
}

}  // namespace Platform
