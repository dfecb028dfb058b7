// Presses Ctrl+C in a console for a program started in it, as a user at that console would:
//   console-ctrl-c [--input=TEXT] [--at-least=BYTES] [--containing=TEXT]
//                  --when-file=PATH | --when-window=TITLE  PROGRAM [ARGS...]
// starts PROGRAM on a console of its own (its output goes where this program's does; its
// input is a pipe given TEXT, kept open), waits up to 60 s until PATH holds BYTES (default 1)
// and TEXT, or a window titled TITLE shows, sends CTRL_C_EVENT to the console's processes, and
// ends with
// PROGRAM's exit status once it has ended (254: no Ctrl+C sent, 255: PROGRAM did not end
// within 30 s after it and was ended).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

bool Starts(const wchar_t* text, const wchar_t* prefix, const wchar_t** rest) {
    const std::size_t length = std::wcslen(prefix);
    if (std::wcsncmp(text, prefix, length) != 0) return false;
    *rest = text + length;
    return true;
}

// Quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

bool FileIsReady(const std::wstring& path, unsigned long long atLeast, const std::string& text) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ready =
        GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) >= atLeast;
    if (ready && !text.empty()) {
        std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        ready = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                bytes.find(text) != std::string::npos;
    }
    CloseHandle(file);
    return ready;
}

struct WindowSearch {
    const std::wstring* title;
    DWORD process;
    bool found;
};

BOOL CALLBACK LookAtWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (owner == search->process && IsWindowVisible(window) && *search->title == title) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

bool WindowShows(const std::wstring& title, DWORD process) {
    WindowSearch search{&title, process, false};
    EnumWindows(&LookAtWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL WINAPI TakeCtrlC(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::string input, containing;
    unsigned long long atLeast = 1;
    std::wstring whenFile, whenWindow;
    int first = 1;
    for (const wchar_t* rest = nullptr; first < argc; ++first) {
        if (Starts(argv[first], L"--input=", &rest)) {
            for (; *rest != 0; ++rest) input += static_cast<char>(*rest);
        } else if (Starts(argv[first], L"--containing=", &rest)) {
            for (; *rest != 0; ++rest) containing += static_cast<char>(*rest);
        } else if (Starts(argv[first], L"--at-least=", &rest)) {
            atLeast = std::wcstoull(rest, nullptr, 10);
        } else if (Starts(argv[first], L"--when-file=", &rest)) {
            whenFile = rest;
        } else if (Starts(argv[first], L"--when-window=", &rest)) {
            whenWindow = rest;
        } else {
            break;
        }
    }
    if (first == argc || whenFile.empty() == whenWindow.empty()) {
        std::fprintf(stderr,
                     "usage: console-ctrl-c [--input=TEXT] [--at-least=BYTES] "
                     "[--containing=TEXT] --when-file=PATH | --when-window=TITLE "
                     "PROGRAM [ARGS...]\n");
        return 2;
    }
    std::wstring commandLine;
    for (int i = first; i < argc; ++i) commandLine += (i > first ? L" " : L"") + Quoted(argv[i]);

    // The program's output goes where this one's goes, whatever console comes next.
    HANDLE output = nullptr, error = nullptr;
    const HANDLE self = GetCurrentProcess();
    DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &output, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    DuplicateHandle(self, GetStdHandle(STD_ERROR_HANDLE), self, &error, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    // A console of its own: one shared with whatever started this may take no control events
    // (Wine's, for a program started from a Linux shell).
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "console-ctrl-c: no console (%lu)\n", GetLastError());
        return 254;
    }
    // The Ctrl+C is for the program, not for this one; a handler, as the ignoring of Ctrl+C
    // would pass on to the program.
    SetConsoleCtrlHandler(&TakeCtrlC, TRUE);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 254;
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        std::fprintf(stderr, "console-ctrl-c: cannot start the program (%lu)\n", GetLastError());
        return 254;
    }
    CloseHandle(readEnd);
    DWORD written = 0;
    if (!input.empty()) {
        WriteFile(writeEnd, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    }

    bool ready = false;
    for (int tries = 0; tries < 600 && !ready; ++tries) {
        if (WaitForSingleObject(started.hProcess, 100) == WAIT_OBJECT_0) break;
        ready = whenFile.empty() ? WindowShows(whenWindow, started.dwProcessId)
                                 : FileIsReady(whenFile, atLeast, containing);
    }
    DWORD status = 0;
    if (!ready) {
        std::fprintf(stderr, "console-ctrl-c: the program %s before Ctrl+C\n",
                     WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0
                         ? "ended"
                         : "was not ready in 60 s");
        TerminateProcess(started.hProcess, 254);
        return 254;
    }
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        std::fprintf(stderr, "console-ctrl-c: GenerateConsoleCtrlEvent failed (%lu)\n",
                     GetLastError());
        TerminateProcess(started.hProcess, 254);
        return 254;
    }
    if (WaitForSingleObject(started.hProcess, 30000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "console-ctrl-c: the program did not end within 30 s of Ctrl+C\n");
        TerminateProcess(started.hProcess, 255);
        WaitForSingleObject(started.hProcess, 5000);
        return 255;
    }
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(writeEnd);
    return static_cast<int>(status);
}
