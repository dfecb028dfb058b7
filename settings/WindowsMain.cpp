// The Windows entry point: the arguments as the user typed them, in UTF-16, turned into UTF-8,
// the form the files hold. The narrow main would get them through the ANSI code page, which
// turns "ü" into one byte and 日本語 into "???".
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "Run.h"

namespace {

std::string Utf8(const wchar_t* wide) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size) - 1);
    return utf8;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    std::vector<std::string> arguments;
    std::vector<char*> pointers;
    try {
        for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(argv[i]));
        for (std::string& argument : arguments) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
    } catch (const std::exception&) {
        return 1;
    }
    return RunUserSettingsUpdate(argc, pointers.data());
}
