/*
 * Runs the tool in a child process as a ToolRun describes and turns its end into a ToolResult.
 * ChildOptions translates the run into options for ChildProcess, with a function that sets umask,
 * limits and working directory; RunTool then closes the tool's input, kills it early if asked,
 * waits for its end and collects both outputs.
 */
#include "ToolProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "ChildProcess.h"

std::string ToolPath() { return USER_SETTINGS_UPDATE_PATH; }

namespace {

ChildProcess::Options ChildOptions(const ToolRun& run) {
    ChildProcess::Options options;
    options.command = {ToolPath()};
    options.command.insert(options.command.end(), run.arguments.begin(), run.arguments.end());
    if (run.emptyArgumentVector) {
        // An empty vector that is set gives argc == 0, unlike an unset one.
        options.argumentVector.emplace();
    } else if (run.programName) {
        options.argumentVector = options.command;
        options.argumentVector->front() = *run.programName;
    }
    options.userId = run.userId;
    // Holds a reference to the run, which must therefore outlive the start of the child.
    options.prepareChild = [&run] {
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::umask(run.umask);
        if (run.fileSizeLimit) {
            const rlimit limit{*run.fileSizeLimit, *run.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            // Past the limit a write must fail with EFBIG instead of killing the tool.
            ::signal(SIGXFSZ, SIG_IGN);
        }
        if (run.memoryLimit) {
            const rlimit limit{*run.memoryLimit, *run.memoryLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) return false;
        }
        // A false result here, as for a limit that cannot be set, means that the setup failed.
        return ::chdir(run.directory.c_str()) == 0;
    };
    return options;
}

}  // namespace

ToolResult RunTool(const ToolRun& run) {
    ToolResult result;
    ChildProcess tool(ChildOptions(run));
    if (!tool.Started()) return result;
    tool.CloseInput();
    if (run.killAfter && !tool.Wait(*run.killAfter)) tool.Signal(SIGKILL);
    const std::optional<int> status = tool.Wait(std::chrono::minutes(2));
    if (!status) ADD_FAILURE() << "the tool did not end in time";
    result.standardOutput = tool.Output();
    result.standardError = tool.Errors();
    // After a signal or a timeout the exit status keeps its initial -1.
    if (status && WIFEXITED(*status)) {
        result.exitStatus = WEXITSTATUS(*status);
        EXPECT_NE(result.exitStatus, 126) << "the child could not be set up";
        EXPECT_NE(result.exitStatus, 127) << "the tool could not be started";
    }
    return result;
}
