/*
 * Sends Watch and Read to one PipeReader, built over the process's standard input handle at
 * construction, so both calls work on the same reader.
 */
#include <windows.h>

#include "platform/PipeReaderWindows.h"
#include "platform/StandardInput.h"

namespace Platform {

struct StandardInput::State {
    PipeReader reader{::GetStdHandle(STD_INPUT_HANDLE), false};
};

StandardInput::StandardInput() : m_state(std::make_shared<State>()) {}

StandardInput::~StandardInput() = default;

Waitable StandardInput::Watch() { return m_state->reader.Watch(); }

long StandardInput::Read(char* buffer, std::size_t size) {
    return m_state->reader.Read(buffer, size);
}

}  // namespace Platform
