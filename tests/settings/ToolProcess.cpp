#include "ToolProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "TemporaryDirectory.h"

std::string ToolPath() { return USER_SETTINGS_UPDATE_PATH; }

namespace {

// The build tree may sit where other users cannot reach it (under /root, say), so runs under
// another user id start a copy of the tool from an open temporary directory.
const std::string& ToolCopyForOtherUsers() {
    static const TemporaryDirectory directory;
    static const std::string copy = [] {
        const std::filesystem::path path = directory / "userSettingsUpdate";
        std::filesystem::copy_file(ToolPath(), path);
        std::filesystem::permissions(path, std::filesystem::perms(0755));
        return path.string();
    }();
    return copy;
}

[[noreturn]] void StartChild(const ToolRun& run, int outputPipe, int errorPipe) {
    dup2(outputPipe, STDOUT_FILENO);
    dup2(errorPipe, STDERR_FILENO);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    umask(run.umask);
    if (run.fileSizeLimit) {
        const rlimit limit{*run.fileSizeLimit, *run.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        // Past the limit a write must fail with EFBIG instead of killing the tool.
        signal(SIGXFSZ, SIG_IGN);
    }
    if (chdir(run.directory.c_str()) != 0) _exit(126);
    if (run.userId) {
        if (setgroups(0, nullptr) != 0 || setgid(*run.userId) != 0 || setuid(*run.userId) != 0) {
            _exit(126);
        }
    }
    const std::string path = run.userId ? ToolCopyForOtherUsers() : ToolPath();
    std::vector<std::string> texts;
    if (!run.emptyArgumentVector) {
        texts.push_back(run.programName.value_or(path));
        texts.insert(texts.end(), run.arguments.begin(), run.arguments.end());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    execve(path.c_str(), argv.data(), environ);
    _exit(127);
}

}  // namespace

ToolResult RunTool(const ToolRun& run) {
    ToolResult result;
    int outputPipe[2];
    int errorPipe[2];
    if (pipe2(outputPipe, O_CLOEXEC) != 0 || pipe2(errorPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    if (run.userId)
        ToolCopyForOtherUsers();  // made before the fork, so that the child only runs it
    const pid_t child = fork();
    if (child == 0) StartChild(run, outputPipe[1], errorPipe[1]);
    close(outputPipe[1]);
    close(errorPipe[1]);
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        close(outputPipe[0]);
        close(errorPipe[0]);
        return result;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::minutes(2);
    const auto never = std::chrono::steady_clock::time_point::max();
    auto killAt = run.killAfter ? start + *run.killAfter : never;
    pollfd streams[2] = {{outputPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    while (open > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= killAt) {
            kill(child, SIGKILL);
            killAt = never;
        }
        if (now >= deadline) {
            ADD_FAILURE() << "the tool did not end in time";
            kill(child, SIGKILL);
            break;
        }
        const auto wakeUp = std::min(killAt, deadline);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now);
        if (poll(streams, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t count = read(streams[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) close(stream.fd);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
        EXPECT_NE(result.exitStatus, 126) << "the child could not be set up";
        EXPECT_NE(result.exitStatus, 127) << "the tool could not be started";
    }
    return result;
}
