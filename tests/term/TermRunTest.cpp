// kestrune-term run as a child through the platform layer's child process, on demo units: the
// same checks on every platform, so that the Windows build (under Wine in CI) is checked as a
// program: exact bytes on standard output and in the capture file, the exit statuses, --list
// and --serve.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TemporaryFolder.h"
#include "platform/ChildProcess.h"
#include "platform/WaitReady.h"
#include "remote/FrameCodec.h"

namespace {

// Runs the program from outside and judges it only by its two output streams, its exit status and
// the capture file it leaves. Each test goes through RunTerm, which starts one child, serves its
// three pipes from a single loop and hands back what it gathered as a TermRun. The tests then
// compare those bytes with literal text, with a file read back through FileBytes, or with a frame
// built by the Remote codec. RunTerm records a failed start or a time-out as a test failure itself
// and still returns, so callers need no check of their own.
struct TermRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Everything of `input` to the program, then both outputs to their ends and its exit status.
TermRun RunTerm(const std::vector<std::string>& arguments, const std::string& input) {
    TermRun run;
    std::vector<std::string> command = {KESTRUNE_TERM_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Platform::ChildProcess child;
    std::string failure;
    if (!child.Start(command, failure)) {
        ADD_FAILURE() << failure;
        return run;
    }
    std::size_t written = 0;
    // With empty input the loop never watches the input pipe, so the close after the last write
    // would never be reached and the child would see no end of input.
    if (input.empty()) child.CloseInput();
    bool outputOpen = true;
    bool errorsOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<char> buffer(65536);
    while ((outputOpen || errorsOpen) && std::chrono::steady_clock::now() < deadline) {
        const bool writing = written < input.size();
        // The positions match `ready`: output, errors, input. All are watched together because a
        // child blocked on a full output pipe stops reading its input, and writing everything
        // first could then hang both sides.
        const Platform::Waitable watched[3] = {
            outputOpen ? child.WatchOutput() : Platform::Waitable{},
            errorsOpen ? child.WatchErrors() : Platform::Waitable{},
            writing ? child.WatchInput() : Platform::Waitable{}};
        bool ready[3] = {};
        // A wait ends after one second even when nothing is ready, so that the loop gets back to
        // its deadline check.
        const timespec limit{1, 0};
        if (Platform::WaitReady(watched, 3, ready, &limit, nullptr) ==
            Platform::WaitOutcome::Failed) {
            break;
        }
        if (ready[2]) {
            const long count = child.WriteInput(input.data() + written, input.size() - written);
            if (count > 0) written += static_cast<std::size_t>(count);
            // EAGAIN leaves the rest for a later round. Another error, as when the child ended
            // without reading, gives up the remaining input, but both outputs are still read to
            // their ends.
            if (count < 0 && errno != EAGAIN) written = input.size();
            if (written == input.size()) child.CloseInput();
        }
        if (ready[0]) {
            const long count = child.ReadOutput(buffer.data(), buffer.size());
            if (count <= 0)
                outputOpen = false;
            else
                run.output.append(buffer.data(), static_cast<std::size_t>(count));
        }
        if (ready[1]) {
            const long count = child.ReadErrors(buffer.data(), buffer.size());
            if (count <= 0)
                errorsOpen = false;
            else
                run.errors.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    EXPECT_FALSE(outputOpen || errorsOpen) << "kestrune-term did not end within 60 s";
    // Leaving the loop by the deadline or a failed wait keeps a flag set, and the child is then
    // ended instead of waited for.
    run.status = outputOpen || errorsOpen ? child.End() : child.WaitForExit();
    return run;
}

std::string FileBytes(const std::filesystem::path& path) {
    // Binary mode matters on Windows, where text mode would turn CR LF into LF and hide the
    // difference under test.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(TermRunTest, PipedLinesGoToTheUnitAndItsBytesComeBackUnchanged) {
    const TermRun run = RunTerm({"--simulate", "Demo PBX 1"}, "echo hello\nstatus\r\necho last\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("PBX> echo hello\r\nhello\r\nPBX> "), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("echo last\r\nlast\r\n"), std::string::npos);
    // An output stream in text mode on Windows would turn the unit's CR LF into CR CR LF.
    EXPECT_EQ(run.output.find("\r\r"), std::string::npos) << "line ends were changed";
    EXPECT_EQ(run.errors.find("hello"), std::string::npos) << "unit bytes in the messages";
}

TEST(TermRunTest, ListNamesTheUnitsOneALineWithPlainLineFeeds) {
    const TermRun run = RunTerm({"--simulate=3", "--list"}, "");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "Demo PBX 1\nDemo PBX 2\nDemo PBX 3\n");
}

TEST(TermRunTest, ExitStatusesOfRunsThatCannotGoOn) {
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"--simulate", "--wait=1", "No Such Unit"}, 1},
        {{"--simulate", "--prompt=NEVER", "--timeout=1", "Demo PBX 1"}, 3},
        {{"--simulate=0"}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunTerm(c.arguments, "echo a\necho b\n").status, c.status) << c.arguments.back();
    }
}

TEST(TermRunTest, TheCaptureFileHoldsTheBytesShownWithEachLineFeedAsCrLf) {
    const std::filesystem::path folder = MakeTemporaryFolder("kestrune-term-run.");
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path capture = folder / "capture.txt";
    const TermRun run = RunTerm({"--simulate", "--capture=" + capture.string(), "Demo PBX 2"},
                                "echo one\necho two\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    std::string expected;
    for (const char c : run.output) {
        // A CR already there does not count: "one\r\n" on standard output is expected as
        // "one\r\r\n" in the file.
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_FALSE(run.output.empty());
    EXPECT_EQ(FileBytes(capture), expected);
    // An existing file is kept without --force.
    const TermRun again =
        RunTerm({"--simulate", "--capture=" + capture.string(), "Demo PBX 2"}, "");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(FileBytes(capture), expected);
    std::filesystem::remove_all(folder);
}

TEST(TermRunTest, ServeGreetsTheClientInFramesAndEndsWithItsInput) {
    const TermRun run = RunTerm({"--simulate", "--serve"}, "");
    EXPECT_EQ(run.status, 0) << run.errors;
    std::string hello;
    Remote::AppendFrame(Remote::HelloFrame(), hello);
    EXPECT_EQ(run.output.substr(0, hello.size()), hello);
    Remote::FrameDecoder decoder;
    decoder.Feed(run.output.data(), run.output.size());
    // Taking frames until none is left makes the decoder go through the output beyond the
    // greeting.
    while (decoder.Next()) {
    }
    EXPECT_FALSE(decoder.Broken()) << decoder.Error();
}

}  // namespace
