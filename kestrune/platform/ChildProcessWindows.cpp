/*
 * Starts a child with CreateProcessW and gives its pipes the read(2) and write(2) manner the class
 * promises. WriteInput only queues bytes in a shared InputWriter; a detached thread running
 * WriteInputs takes them out and makes the blocking writes, and the event `room` tells waiters
 * when the queue takes bytes again. Output and errors go through a PipeReader each. End closes the
 * input first, which lets the thread finish its queue and the child see the end of its input, and
 * only then waits for or stops the process.
 */
#include <windows.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/PipeReaderWindows.h"

namespace Platform {

namespace {

// Bytes the input's writer thread may hold; past that WriteInput says EAGAIN.
constexpr std::size_t kInputBound = std::size_t{1} << 20;
// After its input closes, the child may end by itself (ssh closes its connection) this long.
constexpr DWORD kEndGraceMs = 500;

// UTF-8 to UTF-16: the first call measures, the second converts. The length is passed explicitly,
// so no terminator is counted; the empty text returns early because the API refuses a length of
// zero.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

// One argument as the C runtime's command-line parser reads it back.
void AppendQuoted(const std::wstring& argument, std::wstring& line) {
    if (!line.empty()) line += L' ';
    // An empty argument needs its quotes too: without them it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    // The run of backslashes seen but not yet written: how many go out depends on the character
    // after them.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: each is doubled there, and one more escapes
        // the quote. So \" goes out as three backslashes and the quote, while the one in a\b stays
        // single.
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote follows, so a trailing run is doubled: "my dir\" is written with two
    // backslashes before its last quote, which then still ends the argument.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The input's writer: a pipe write blocks, so a thread of its own makes it.
struct InputWriter {
    HANDLE pipe = nullptr;
    // WriteInput resets it under the mutex when it refuses bytes, and the thread sets it under the
    // same mutex, so a wake-up cannot be lost in between.
    HANDLE room = nullptr;  // manual reset: set while bytes are taken
    std::mutex mutex;       // guards what follows
    std::condition_variable queued;
    std::string bytes;
    bool closing = false;
    // Set by the thread when a pipe write fails, and not cleared again; later WriteInput calls
    // answer EPIPE.
    bool failed = false;

    // Runs when the last of the State and the writer thread lets go. Closing the pipe here is what
    // ends the child's input.
    ~InputWriter() {
        if (room != nullptr) ::CloseHandle(room);
        if (pipe != nullptr) ::CloseHandle(pipe);
    }
};

void WriteInputs(const std::shared_ptr<InputWriter>& writer) {
    std::string block;
    for (;;) {
        {
            std::unique_lock lock(writer->mutex);
            writer->queued.wait(lock,
                                [&writer] { return !writer->bytes.empty() || writer->closing; });
            // Empty after the wait means closing. Queued bytes come first, so what was accepted
            // before CloseInput is still written.
            if (writer->bytes.empty()) return;
            // The queue is taken whole and written with the mutex released, so WriteInput need not
            // wait for a slow child.
            std::swap(block, writer->bytes);
            writer->bytes.clear();
            ::SetEvent(writer->room);
        }
        DWORD written = 0;
        const char* at = block.data();
        std::size_t left = block.size();
        while (left > 0) {
            if (!::WriteFile(writer->pipe, at, static_cast<DWORD>(left), &written, nullptr)) {
                std::lock_guard lock(writer->mutex);
                // The event is set as well, so that a caller waiting for room wakes and learns of
                // the failure from its next WriteInput.
                writer->failed = true;
                ::SetEvent(writer->room);
                return;
            }
            at += written;
            left -= written;
        }
        block.clear();
    }
}

}  // namespace

struct ChildProcess::State {
    HANDLE process = nullptr;
    std::optional<PipeReader> output;
    std::optional<PipeReader> errors;
    std::shared_ptr<InputWriter> input;
};

ChildProcess::ChildProcess() : m_state(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() { End(); }

bool ChildProcess::Start(const std::vector<std::string>& arguments, std::string& failure) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr,
           errRead = nullptr, errWrite = nullptr;
    // Skips null handles, so it also serves when only some of the pipes were made.
    const auto closeAll = [&] {
        for (HANDLE handle : {inRead, inWrite, outRead, outWrite, errRead, errWrite}) {
            if (handle != nullptr) ::CloseHandle(handle);
        }
    };
    if (!::CreatePipe(&inRead, &inWrite, &inheritable, 0) ||
        !::CreatePipe(&outRead, &outWrite, &inheritable, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inheritable, 0)) {
        closeAll();
        failure = "no pipes for " + arguments[0];
        return false;
    }
    // Our ends stay ours.
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    // Only the three pipe ends reach the child, not every inheritable handle of this process.
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    // The attribute list keeps a pointer to this array and lives in listBytes: both must last
    // until the process is created.
    HANDLE inherited[3] = {inRead, outWrite, errWrite};
    const bool listMade =
        ::InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                    sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inRead;
    startup.StartupInfo.hStdOutput = outWrite;
    startup.StartupInfo.hStdError = errWrite;
    startup.lpAttributeList = listMade ? list : nullptr;

    // CreateProcessW takes one string, not an argument array, and may write into it, hence a
    // mutable buffer.
    std::wstring commandLine;
    for (const std::string& argument : arguments) AppendQuoted(Wide(argument), commandLine);
    PROCESS_INFORMATION started{};
    // No console to ask on, and a process group of its own: Ctrl+C at ours is not for it.
    const DWORD flags =
        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | (listMade ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL created = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          flags, nullptr, nullptr, &startup.StartupInfo, &started);
    // Read at once, before the clean-up calls below can replace the error.
    const DWORD error = created ? 0 : ::GetLastError();
    if (listMade) ::DeleteProcThreadAttributeList(list);
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    // Nulled so that closeAll, after a failure, does not close them a second time.
    inRead = outWrite = errWrite = nullptr;
    if (!created) {
        closeAll();
        failure = arguments[0] + " cannot be run: " +
                  (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? std::string("No such file or directory")
                       : "error " + std::to_string(error));
        return false;
    }
    ::CloseHandle(started.hThread);
    m_state->process = started.hProcess;
    m_state->output.emplace(outRead, true);
    m_state->errors.emplace(errRead, true);
    auto writer = std::make_shared<InputWriter>();
    writer->pipe = inWrite;
    // Manual reset and set from the start: the empty queue takes bytes right away.
    writer->room = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_state->input = writer;
    // The thread holds its own reference to the writer, so it can be detached and outlive this
    // object while a write is still blocked.
    std::thread([writer] { WriteInputs(writer); }).detach();
    return true;
}

Waitable ChildProcess::WatchOutput() {
    return m_state->output ? m_state->output->Watch() : Waitable{};
}

Waitable ChildProcess::WatchErrors() {
    return m_state->errors ? m_state->errors->Watch() : Waitable{};
}

Waitable ChildProcess::WatchInput() {
    if (!m_state->input || m_state->input->room == nullptr) return {};
    return Waitable{reinterpret_cast<std::intptr_t>(m_state->input->room), true};
}

// Gives 0, the end of the stream, before a start and after the exit.
long ChildProcess::ReadOutput(char* buffer, std::size_t size) {
    return m_state->output ? m_state->output->Read(buffer, size) : 0;
}

long ChildProcess::ReadErrors(char* buffer, std::size_t size) {
    return m_state->errors ? m_state->errors->Read(buffer, size) : 0;
}

// The size returned means queued, not delivered: a failed pipe write shows only in a later call.
long ChildProcess::WriteInput(const char* bytes, std::size_t size) {
    if (!m_state->input) {
        errno = EBADF;
        return -1;
    }
    InputWriter& writer = *m_state->input;
    std::lock_guard lock(writer.mutex);
    if (writer.failed) {
        errno = EPIPE;
        return -1;
    }
    // Checked before appending, so a block is taken whole or not at all and may pass the bound:
    // with 1048575 bytes queued, 4096 more are accepted and the next call gets EAGAIN.
    if (writer.bytes.size() >= kInputBound) {
        ::ResetEvent(writer.room);
        errno = EAGAIN;
        return -1;
    }
    writer.bytes.append(bytes, size);
    writer.queued.notify_one();
    return static_cast<long>(size);
}

void ChildProcess::CloseInput() {
    if (!m_state->input) return;
    {
        // Set under the mutex, or the thread could miss it between testing its condition and going
        // to sleep.
        std::lock_guard lock(m_state->input->mutex);
        m_state->input->closing = true;
    }
    // The writer thread writes what it holds, then ends; the pipe closes with its last owner.
    m_state->input->queued.notify_one();
    m_state->input.reset();
}

// A child stopped here reports 128 + 15 = 143, the same status an end by SIGTERM gives on POSIX.
int ChildProcess::End() {
    CloseInput();
    if (m_state->process != nullptr &&
        ::WaitForSingleObject(m_state->process, kEndGraceMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(m_state->process, 128 + 15);
    }
    return WaitForExit();
}

int ChildProcess::WaitForExit() {
    CloseInput();
    int status = -1;
    if (m_state->process != nullptr) {
        ::WaitForSingleObject(m_state->process, INFINITE);
        // Asked only after the wait: a process still running would report STILL_ACTIVE instead of
        // its exit code.
        DWORD code = 0;
        status = ::GetExitCodeProcess(m_state->process, &code) ? static_cast<int>(code) : -1;
        ::CloseHandle(m_state->process);
        m_state->process = nullptr;
    }
    // Their threads end at the pipes' ends, now that the child is gone.
    m_state->output.reset();
    m_state->errors.reset();
    return status;
}

}  // namespace Platform
