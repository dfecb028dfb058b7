// kestrune-term end to end on the demo units of --simulate, run as a child process.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PollUntil.h"
#include "TermProcess.h"
#include "TermTestFolder.h"

namespace {

using TermSimulatedTest = TermTestFolder;

struct RunCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    // In the cases below, 2 stands for a command line that is not accepted, 1 for a run that found
    // no unit to use, and 3 for a prompt that did not come in time.
    int status;
    // Each text must occur somewhere in the output; neither their order nor what lies between them
    // is checked.
    std::vector<std::string> inOutput;
    // An empty list is a check of its own: nothing at all may appear on standard error.
    std::vector<std::string> inErrors;
};

TEST(TermRunTable, StatusOutputAndMessages) {
    const RunCase cases[] = {
        {"help", {"--help"}, "", 0, {"Usage: kestrune-term", "Exit status", "--prompt=TEXT"}, {}},
        {"unknown option", {"--frob"}, "", 2, {}, {"unknown option: --frob"}},
        {"not a number", {"--wait=soon"}, "", 2, {}, {"--wait takes a number"}},
        {"two names", {"--simulate", "A", "B"}, "", 2, {}, {"only one unit name"}},
        {"too many units", {"--simulate=17"}, "", 2, {}, {"--simulate takes a number"}},
        {"ids not VID:PID", {"--ids=12:zz"}, "", 2, {}, {"--ids takes VID:PID"}},
        {"ids empty", {"--ids="}, "", 2, {}, {"--ids takes VID:PID"}},
        {"verbose names the models in force",
         {"--simulate=1", "--verbose", "--list"},
         "",
         0,
         {"Demo PBX 1\n"},
         {"[usb] USB library started for "}},
        {"ids that leave the unit out",
         {"--simulate=1", "--ids=1209:fff7", "--wait=1"},
         "",
         1,
         {},
         {"no unit is attached"}},
        {"list", {"--simulate=3", "--list"}, "", 0, {"Demo PBX 1\nDemo PBX 2\nDemo PBX 3\n"}, {}},
        {"several units, no name", {"--simulate=2"}, "", 1, {}, {"\"Demo PBX 1\", \"Demo PBX 2\""}},
        {"no such name",
         {"--simulate=2", "--wait=1", "Other"},
         "",
         1,
         {},
         {"no unit named \"Other\"", "attached: \"Demo PBX 1\""}},
        {"the only unit, unnamed",
         {"--simulate=1"},
         "echo one\n",
         0,
         {"PBX> echo one\r\none\r\n"},
         {}},
        {"a script by name",
         {"--simulate=2", "Demo PBX 2"},
         "status\necho hi\r\nlast",
         0,
         {"Unit        Demo PBX 2", "PBX> echo hi\r\nhi\r\n", "Unknown command \"last\""},
         {}},
        {"prompt pacing",
         {"--simulate=1", "--prompt=PBX> ", "--timeout=30"},
         "echo a\necho b\n",
         0,
         {"PBX> echo a\r\na\r\nPBX> echo b\r\nb\r\nPBX> "},
         {}},
        // Without idle time the run ends as soon as the writer has reported the last line
        // written; what the unit answers after that may or may not be shown, so the status says
        // it: 0 only when every line was written.
        {"the last line reaches the unit before it is closed, no idle time",
         {"--simulate=1", "--idle=0"},
         "echo a\necho last\n",
         0,
         {},
         {}},
        // The demo unit greets with a prompt as it opens; when that prompt arrives after the
        // first line went, it paces that line, and the last line's confirming prompt is then the
        // reply to the line before it. Reading on for a second keeps the check on what counts:
        // the last line reached the unit.
        {"the same with prompt pacing",
         {"--simulate=1", "--idle=1000", "--prompt=PBX> ", "--timeout=30"},
         "echo a\necho last\n",
         0,
         {"PBX> echo last\r\nlast\r\nPBX> "},
         {}},
        {"line delay",
         {"--simulate=1", "--line-delay=50"},
         "echo a\necho b\n",
         0,
         {"echo a\r\na\r\n", "echo b\r\nb\r\n"},
         {}},
        {"prompt never comes",
         {"--simulate=1", "--prompt=NEVER", "--timeout=1"},
         "echo a\necho b\n",
         3,
         {"echo a\r\na\r\n"},
         {"the prompt did not arrive within 1 s"}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TermResult result = RunTerm(c.arguments, c.input);
        EXPECT_EQ(result.status, c.status) << result.errors;
        for (const std::string& text : c.inOutput) {
            EXPECT_NE(result.output.find(text), std::string::npos) << text << "\nin\n"
                                                                   << result.output;
        }
        for (const std::string& text : c.inErrors) {
            EXPECT_NE(result.errors.find(text), std::string::npos) << text << "\nin\n"
                                                                   << result.errors;
        }
        if (c.inErrors.empty()) {
            EXPECT_EQ(result.errors, "");
        }
        if (c.status == 2) {
            EXPECT_EQ(result.output, "");
        }
    }
}

// The table can ask for texts that are present but not for one that is absent, so this case has a
// test of its own.
TEST(TermRunTable, PromptTimeoutLeavesTheSecondLineUnsent) {
    const TermResult result =
        RunTerm({"--simulate=1", "--prompt=NEVER", "--timeout=1"}, "echo a\necho b\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output.find("echo b"), std::string::npos);
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on one character after each hit, so overlapping hits count separately: "aa"
    // is found twice in "aaa". The texts counted below cannot overlap themselves.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Far more than the unit's reader hands over before the terminal has taken it.
TEST(TermRunTable, EveryByteOfALongReplyArrives) {
    // Sixty listings must give more than 524,288 bytes, so each one has to average over 8,700.
    // Counting the echoed command and the closing line of each listing shows that none was lost or
    // cut at either end.
    constexpr int kListings = 60;
    std::string script;
    for (int i = 0; i < kListings; ++i) script += "list\n";
    const TermResult result = RunTerm({"--simulate=1"}, script);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_GT(result.output.size(), std::size_t{512 * 1024});
    EXPECT_EQ(CountOf(result.output, " extensions\r\n"), std::size_t{kListings});
    EXPECT_EQ(CountOf(result.output, "PBX> list\r\n"), std::size_t{kListings});
}

// Real units of a model no machine has: the USB library's start would wait 10 s for a first
// unit, but the run ends when its own shorter --wait does. Built without libusb, the run ends at
// once and says why.
TEST(TermRunTable, NoUnitEndsWhenItsOwnWaitEnds) {
    TermProcess term({{"--wait=1", "--ids=1209:fff7"}, std::nullopt, ""});
    term.CloseInput();
    // The limit of 8 s lies between the program's own wait of 1 s and the library's 10 s. A run
    // held up by the library would still be going and give -1 here instead of 1.
    EXPECT_EQ(term.Wait(std::chrono::seconds(8)), 1);
#ifdef KESTRUNE_HAVE_LIBUSB
    EXPECT_NE(term.Errors().find("no unit is attached"), std::string::npos) << term.Errors();
#else
    EXPECT_NE(term.Errors().find("built without libusb"), std::string::npos) << term.Errors();
#endif
    EXPECT_EQ(term.Output(), "");
}

// A name that is not there is waited for, but never in silence: what the wait is for and which
// units are there is said long before the wait ends.
TEST(TermRunTable, AWaitForANameThatIsNotThereIsSaidAtOnce) {
    TermProcess term({{"--simulate=2", "--wait=120", "Other"}, std::nullopt, ""});
    ASSERT_TRUE(term.Started());
    const std::string said =
        "kestrune-term: waiting up to 120 s for a unit named \"Other\" to be "
        "attached; attached now: \"Demo PBX 1\", \"Demo PBX 2\"\n";
    EXPECT_TRUE(PollUntil([&] { return term.Errors().find(said) != std::string::npos; },
                          std::chrono::seconds(60)))
        << term.Errors();
    term.Signal(SIGTERM);
    EXPECT_EQ(term.Wait(), 143);
    EXPECT_EQ(term.Output(), "");
}

TEST_F(TermSimulatedTest, CaptureStoresEachLineFeedAsCrLf) {
    const auto capture = folder / "capture.txt";
    const TermResult result =
        RunTerm({"--simulate=1", "--capture=" + capture.string()}, "status\n");
    // Status and output are checked before the file, because an empty capture would equal an empty
    // output and prove nothing.
    ASSERT_EQ(result.status, 0) << result.errors;
    // The demo unit already ends its lines with CR LF, so the file holds CR CR LF.
    ASSERT_NE(result.output.find("Calls today"), std::string::npos);
    EXPECT_EQ(ReadFile(capture), WithCrLf(result.output));
    // The comparison above would hold for output with bare line feeds too; this one shows that the
    // doubled CR really occurs.
    EXPECT_NE(ReadFile(capture).find("\r\r\n"), std::string::npos);
}

TEST_F(TermSimulatedTest, AnExistingCaptureFileIsReplacedOnlyWithForce) {
    const auto capture = folder / "capture.txt";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the program starts.
    std::ofstream(capture) << "keep me";

    const TermResult refused = RunTerm({"--simulate=1", "--capture=" + capture.string()}, "");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("exists (--force replaces it)"), std::string::npos);
    // The refusal has to come before the file is opened for writing, or its old content would
    // already be gone.
    EXPECT_EQ(ReadFile(capture), "keep me");

    const TermResult replaced =
        RunTerm({"--simulate=1", "--force", "--capture=" + capture.string()}, "echo x\n");
    EXPECT_EQ(replaced.status, 0) << replaced.errors;
    // Comparing the whole file also shows that "keep me" was replaced and not added to.
    EXPECT_EQ(ReadFile(capture), WithCrLf(replaced.output));
}

TEST_F(TermSimulatedTest, WriteFailuresEndTheRunWithAMessage) {
    // A device is no capture file: refused before anything is written to it, or read (no input:
    // the program may be gone before a line could reach it).
    const TermResult capture = RunTerm({"--simulate=1", "--force", "--capture=/dev/full"}, "");
    EXPECT_EQ(capture.status, 1);
    EXPECT_NE(capture.errors.find("capture file /dev/full is not a regular file"),
              std::string::npos)
        << capture.errors;
    EXPECT_EQ(capture.output, "") << "the run ended before it began";

    TermProcess process({{"--simulate=1"}, std::nullopt, "/dev/full"});
    process.Write("status\n");
    process.CloseInput();
    EXPECT_EQ(process.Wait(), 1);
    EXPECT_NE(process.Errors().find("cannot write standard output"), std::string::npos);
}

// A capture folder removed while the unit talks: what is written after that would be lost at the
// close, so the run ends as after a failed write.
TEST_F(TermSimulatedTest, ACaptureFolderRemovedMidRunEndsTheRunWithAMessage) {
    const auto sub = folder / "captures";
    std::filesystem::create_directory(sub);
    TermProcess process(
        {{"--simulate=1", "--capture=" + (sub / "c.txt").string()}, std::nullopt, ""});
    process.Write("status\n");
    ASSERT_TRUE(process.WaitForOutput("Calls today"));
    std::filesystem::remove_all(sub);
    process.Write("echo after\n");
    process.CloseInput();
    EXPECT_EQ(process.Wait(), 1);
    EXPECT_NE(
        process.Errors().find("cannot write the capture file: the file was deleted or moved away"),
        std::string::npos)
        << process.Errors();
}

TEST_F(TermSimulatedTest, SignalsEndTheRunCleanlyWithTheirStatus) {
    const struct {
        int signal;
        // The statuses follow the shell's custom of 128 plus the signal's number: 128 + 2 = 130
        // and 128 + 15 = 143. The program must exit with them itself, as Wait gives -1 for a child
        // killed by the signal.
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // Each signal gets a file of its own, since the second run has no --force and would refuse
        // the first run's capture.
        const auto capture = folder / ("capture-" + std::to_string(c.signal));
        TermProcess process({{"--simulate=1", "--capture=" + capture.string()}, std::nullopt, ""});
        process.Write("status\n");
        // Input stays open, so the signal and not the end of input stops the run. Waiting for the
        // reply makes sure there is captured text that could be lost.
        ASSERT_TRUE(process.WaitForOutput("Calls today"));
        process.Signal(c.signal);
        EXPECT_EQ(process.Wait(), c.status);
        EXPECT_EQ(process.Errors(), "");
        // Whatever reached standard output before the signal must be in the file as well, so the
        // capture has to be written out before the exit.
        EXPECT_EQ(ReadFile(capture), WithCrLf(process.Output()));
    }
}

}  // namespace
