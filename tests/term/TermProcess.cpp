#include "TermProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "PollUntil.h"

namespace {

ChildProcess::Options ChildOptions(const TermProcess::Options& options) {
    // Another build of the program (a sanitizer's) may be tried with these tests.
    const char* path = std::getenv("KESTRUNE_TERM_UNDER_TEST");
    ChildProcess::Options child;
    child.command = {path != nullptr ? path : KESTRUNE_TERM_PATH};
    child.command.insert(child.command.end(), options.arguments.begin(), options.arguments.end());
    child.userId = options.userId;
    child.standardOutputFile = options.standardOutputFile;
    return child;
}

}  // namespace

TermProcess::TermProcess(const Options& options) : m_process(ChildOptions(options)) {}

void TermProcess::Write(const std::string& bytes) {
    if (!m_process.Write(bytes)) ADD_FAILURE() << "cannot write to kestrune-term";
}

bool TermProcess::WaitForOutput(const std::string& text) {
    // The whole output is fetched and searched again on each poll, so text that came before this
    // call counts too.
    return PollUntil([&] { return Output().find(text) != std::string::npos; }, kTermWaitLimit);
}

int TermProcess::Wait(std::chrono::steady_clock::duration limit) {
    const std::optional<int> rawStatus = m_process.Wait(limit);
    // A death by a signal is not the program's own exit status for one.
    return rawStatus && WIFEXITED(*rawStatus) ? WEXITSTATUS(*rawStatus) : -1;
}

TermResult RunTerm(const std::vector<std::string>& arguments, const std::string& input) {
    TermProcess process({arguments, std::nullopt, ""});
    // Nothing to write is no write: a program that ends at once leaves no pipe to write to.
    if (!input.empty()) process.Write(input);
    process.CloseInput();
    TermResult result;
    result.status = process.Wait();
    result.output = process.Output();
    result.errors = process.Errors();
    return result;
}
