// kestrune-term end to end on the libusb backend: units emulated by umockdev, the program a
// child process that inherits the test's umockdev environment. A responder answers each line
// that ends with CR. Runs under umockdev-wrapper.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>

#include "EmulatedBus.h"
#include "LineResponder.h"
#include "PollUntil.h"
#include "TermProcess.h"
#include "TypedRun.h"
#include "usb/UnitModels.h"

namespace {

// Plugs units into the shared emulated bus and unplugs at the end whatever a test left there.
// Tests add and remove units through AddUnit and RemoveUnit, which keep the list of present units
// in step with the bus.
class TermEmulatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = EmulatedBus::instance;
        // A fatal failure here skips the test's body, but TearDown still runs; with no unit in the
        // list it does not touch the null bus.
        ASSERT_NE(bus, nullptr);
    }

    void TearDown() override {
        // Units left behind would show up in the next test, for example in --list. RemoveUnit
        // cannot be used in this loop, as it erases from the list being walked.
        for (EmulatedUsbUnit* unit : present) bus->Remove(unit);
    }

    // Every unit added here is of the first known model, so tests tell them apart by name. A null
    // result is not put in the list; callers assert on it before use.
    EmulatedUsbUnit* AddUnit(const std::string& name) {
        EmulatedUsbUnit* unit = bus->Add({kUnitModels[0].vendorId, kUnitModels[0].productId, name});
        if (unit != nullptr) present.push_back(unit);
        return unit;
    }

    void RemoveUnit(EmulatedUsbUnit* unit) {
        // Off the list first, so that TearDown does not remove the unit a second time. Tests still
        // read Written() through the pointer afterwards, so a removed unit must stay readable.
        present.remove(unit);
        bus->Remove(unit);
    }

    static bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    EmulatedBus* bus = nullptr;
    // The units plugged in now and not yet removed; TearDown takes these off the bus.
    std::list<EmulatedUsbUnit*> present;
};

TEST_F(TermEmulatedTest, ScriptLinesReachTheUnitExactlyAndRepliesReachStandardOutput) {
    EmulatedUsbUnit* unit = AddUnit("PBX Script");
    ASSERT_NE(unit, nullptr);
    LineResponder responder(unit);
    // The length is given because the text has a zero byte in it, at which a plain C string would
    // end: 4 + 5 + 4 + 4 = 17 bytes.
    const TermResult result = RunTerm({"PBX Script"}, std::string("one\ntwo\r\nx\0y\nlast", 17));
    EXPECT_EQ(result.status, 0) << result.errors;
    // LF and CR LF both reach the unit as a single CR, the zero byte goes through, and the last
    // line gets its CR although the input ended without a line end.
    EXPECT_EQ(unit->Written(), std::string("one\rtwo\rx\0y\rlast\r", 17));
    EXPECT_EQ(result.output, std::string("ok one\r\n> ok two\r\n> ok x\0y\r\n> ok last\r\n> ", 41));
    EXPECT_EQ(result.errors, "");
}

TEST_F(TermEmulatedTest, PromptPacingSendsTheNextLineOnlyOnceThePromptHasArrived) {
    EmulatedUsbUnit* unit = AddUnit("PBX Paced");
    ASSERT_NE(unit, nullptr);
    // No LineResponder here: the test plays the unit itself, so it decides when each part of the
    // prompt arrives.
    TermProcess term({{"--prompt=PBX> ", "PBX Paced"}, std::nullopt, ""});
    term.Write("first\nsecond\n");
    term.CloseInput();
    // The first line goes out although no prompt has been seen yet; only the lines after it are
    // held back.
    ASSERT_TRUE(PollUntil([&] { return unit->Written() == "first\r"; }, kTermWaitLimit));

    // Text without the prompt: shown, and still no second line.
    unit->QueueData("answer\r\nPBX");
    ASSERT_TRUE(term.WaitForOutput("answer\r\nPBX"));
    // Looked at once the output has shown up, so the program has already taken in these bytes and
    // still holds the second line.
    EXPECT_EQ(unit->Written(), "first\r");

    // The rest of the prompt, in a block of its own.
    unit->QueueData("> ");
    EXPECT_TRUE(PollUntil([&] { return unit->Written() == "first\rsecond\r"; }, kTermWaitLimit));
    // Nothing answers the second line, yet the status is 0: with no further line to send, a
    // missing prompt is not an error.
    EXPECT_EQ(term.Wait(), 0) << term.Errors();
}

TEST_F(TermEmulatedTest, AfterTheLastLineTheUnitIsStillReadUntilItIsQuiet) {
    EmulatedUsbUnit* unit = AddUnit("PBX Late");
    ASSERT_NE(unit, nullptr);
    // With 60 s of quiet allowed, the program is still reading when the answer comes, although its
    // input has long ended. The test then need not wait that time out and ends it with a signal.
    TermProcess term({{"--idle=60000", "PBX Late"}, std::nullopt, ""});
    term.Write("last\n");
    term.CloseInput();
    ASSERT_TRUE(PollUntil([&] { return unit->Written() == "last\r"; }, kTermWaitLimit));
    unit->QueueData("late answer");
    EXPECT_TRUE(term.WaitForOutput("late answer"));
    term.Signal(SIGTERM);
    // 143 is 128 + 15, the number of SIGTERM.
    EXPECT_EQ(term.Wait(), 143);
}

TEST_F(TermEmulatedTest, PromptTimeOutEndsWithStatusThree) {
    EmulatedUsbUnit* unit = AddUnit("PBX Silent");
    ASSERT_NE(unit, nullptr);
    const TermResult result = RunTerm({"--prompt=> ", "--timeout=1", "PBX Silent"}, "a\nb\n");
    EXPECT_EQ(result.status, 3);
    // The second line stays unsent: when the prompt is overdue the program gives up and does not
    // send on blindly.
    EXPECT_EQ(unit->Written(), "a\r");
    EXPECT_TRUE(Contains(result.errors, "the prompt did not arrive within 1 s"));
}

TEST_F(TermEmulatedTest, UnplugAndReplugMidScriptFollowsTheUnitAndLinesWait) {
    EmulatedUsbUnit* first = AddUnit("PBX Move");
    ASSERT_NE(first, nullptr);
    TermProcess term({{"PBX Move"}, std::nullopt, ""});
    term.Write("one\n");
    // The line must have arrived before the unit is pulled, or it could still be waiting and go to
    // the second unit.
    ASSERT_TRUE(PollUntil([&] { return first->Written() == "one\r"; }, kTermWaitLimit));

    RemoveUnit(first);
    // Only after this message is "two" typed, so that it surely falls in the time without a unit.
    ASSERT_TRUE(PollUntil([&] { return Contains(term.Errors(), "went away"); }, kTermWaitLimit))
        << term.Errors();
    term.Write("two\n");

    // A new device with the same model and name, which is how the program knows the unit again.
    EmulatedUsbUnit* second = AddUnit("PBX Move");
    ASSERT_NE(second, nullptr);
    LineResponder responder(second);
    ASSERT_TRUE(PollUntil([&] { return Contains(term.Errors(), "is back"); }, kTermWaitLimit))
        << term.Errors();
    EXPECT_TRUE(term.WaitForOutput("ok two\r\n"));
    term.CloseInput();
    EXPECT_EQ(term.Wait(), 0) << term.Errors();
    // Each unit has exactly one of the lines: what the first received is not repeated, and what
    // was typed in between is not lost.
    EXPECT_EQ(first->Written(), "one\r");
    EXPECT_EQ(second->Written(), "two\r");
}

TEST_F(TermEmulatedTest, UnplugMidScriptWithNoFollowEndsWithStatusFour) {
    EmulatedUsbUnit* unit = AddUnit("PBX Gone");
    ASSERT_NE(unit, nullptr);
    TermProcess term({{"--no-follow", "PBX Gone"}, std::nullopt, ""});
    term.Write("one\n");
    ASSERT_TRUE(PollUntil([&] { return unit->Written() == "one\r"; }, kTermWaitLimit));
    RemoveUnit(unit);
    // The input is still open, so it is the unit's removal that ends the program.
    EXPECT_EQ(term.Wait(), 4);
    EXPECT_TRUE(Contains(term.Errors(), "unit \"PBX Gone\" went away"));
}

TEST_F(TermEmulatedTest, UnitGoneWithNoFollowWhileTypingRestoresTheTerminal) {
    EmulatedUsbUnit* unit = AddUnit("PBX Typed");
    ASSERT_NE(unit, nullptr);
    const termios before = FreshSettings();
    TypedRun run({"--no-follow", "PBX Typed"}, before);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil("Ctrl-] then q quits")) << run.Seen();
    // No Enter follows. The text is echoed on the terminal but not sent, which the last check of
    // this test confirms.
    ASSERT_TRUE(run.Type("half typed"));
    ASSERT_TRUE(run.ReadUntil("half typed")) << run.Seen();
    RemoveUnit(unit);
    const std::optional<int> status = run.Wait();
    ASSERT_TRUE(status.has_value()) << run.Seen();
    // Wait gives the raw status of waitpid, whose exit code means something only if the program
    // exited by itself.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 4);
    termios after{};
    // The settings are read after the program has ended and compared with those it started from,
    // so a terminal left in raw mode would show here.
    ASSERT_EQ(::tcgetattr(run.Terminal(), &after), 0);
    EXPECT_TRUE(SameSettings(after, before));
    EXPECT_EQ(unit->Written(), "");
}

TEST_F(TermEmulatedTest, TwoUnitsOneChosenByName) {
    EmulatedUsbUnit* left = AddUnit("PBX Left");
    EmulatedUsbUnit* right = AddUnit("PBX Right");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    LineResponder answersLeft(left);
    LineResponder answersRight(right);

    const TermResult named = RunTerm({"PBX Right"}, "hello\n");
    EXPECT_EQ(named.status, 0) << named.errors;
    EXPECT_EQ(named.output, "ok hello\r\n> ");
    EXPECT_EQ(right->Written(), "hello\r");
    EXPECT_EQ(left->Written(), "");

    const TermResult listed = RunTerm({"--list"}, "");
    EXPECT_EQ(listed.status, 0) << listed.errors;
    EXPECT_EQ(listed.output, "PBX Left\nPBX Right\n");

    // With two units and no name the program does not pick one: it ends with status 1 and lists
    // the names to choose from.
    const TermResult unnamed = RunTerm({}, "hello\n");
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_TRUE(Contains(unnamed.errors, "\"PBX Left\", \"PBX Right\"")) << unnamed.errors;
    EXPECT_EQ(unnamed.output, "");
}

// The desktop program's settings file names the models kestrune-term serves too; the command
// line's ids come first, and then the file is not read at all.
TEST_F(TermEmulatedTest, TheSettingsFileNamesTheModelsAndTheCommandLineComesFirst) {
    // Added directly because AddUnit knows only the first built-in model; the unit then has to go
    // into the list by hand, or TearDown would leave it on the bus.
    EmulatedUsbUnit* other = bus->Add({0x1209, 0xfff7, "PBX Other Model"});
    ASSERT_NE(other, nullptr);
    present.push_back(other);
    // An array, since mkdtemp replaces the X characters in place; afterwards it holds the folder's
    // real path.
    char name[] = "/tmp/kestrune-config.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path config(name);
    std::filesystem::create_directory(config / "kestrune");
    const auto write = [&](const std::string& text) {
        std::ofstream(config / "kestrune" / "kestrune.conf", std::ios::binary) << text;
    };
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_CONFIG_HOME", name, 1);  // the child inherits it

    write("# another model\nids=1209:fff7\n");
    const TermResult fromFile = RunTerm({"--list"}, "");
    EXPECT_EQ(fromFile.status, 0) << fromFile.errors;
    EXPECT_EQ(fromFile.output, "PBX Other Model\n");

    write("ids=1209:zz\n");
    const TermResult badFile = RunTerm({"--list"}, "");
    EXPECT_EQ(badFile.status, 2);
    EXPECT_TRUE(Contains(badFile.errors, "kestrune.conf, line 1: bad unit id")) << badFile.errors;
    EXPECT_EQ(badFile.output, "");

    // The file with the bad id is still in place, so status 0 here is what shows that it was not
    // read.
    const TermResult commandLine = RunTerm({"--list", "--ids=1209:fff7"}, "");
    EXPECT_EQ(commandLine.status, 0) << commandLine.errors;
    EXPECT_EQ(commandLine.output, "PBX Other Model\n");

    // The checks between setting and restoring are EXPECTs, which do not leave the test, so a
    // failure there still gets here.
    if (saved != nullptr) {
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(config);
}

// The USB library's start waits 10 s for a first unit; a shorter --wait is not held up by it.
TEST_F(TermEmulatedTest, NoUnitEndsWithStatusOneWhenItsOwnWaitEnds) {
    TermProcess term({{"--wait=1"}, std::nullopt, ""});
    term.Write("hello\n");
    term.CloseInput();
    // The 8 s limit lies between the program's own 1 s wait and the library's 10 s, so a program
    // held up by the library fails here.
    EXPECT_EQ(term.Wait(std::chrono::seconds(8)), 1);
    EXPECT_TRUE(Contains(term.Errors(), "no unit is attached")) << term.Errors();
    EXPECT_EQ(term.Output(), "");
}

TEST_F(TermEmulatedTest, AUnitThisUserMayNotOpenIsNotReached) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    EmulatedUsbUnit* unit = AddUnit("PBX Locked");
    ASSERT_NE(unit, nullptr);
    const char* testbed = std::getenv("UMOCKDEV_DIR");
    ASSERT_NE(testbed, nullptr);
    // The testbed open to all, as /sys and /dev are; only the unit's device node is kept to
    // its owner (root), as without the udev rule.
    namespace fs = std::filesystem;
    const auto everyone = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    fs::permissions(testbed, everyone);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(testbed)) {
        // Another user needs execute permission on directories to pass through them and write
        // permission on a socket to connect to it. Plain files are left as they are.
        if (entry.is_directory() || entry.is_socket()) fs::permissions(entry.path(), everyone);
    }
    const std::string node = std::string(testbed) + unit->DeviceNode();
    // Replaces the node's permissions with 0600. Done after the loop, so that the loop cannot open
    // the node again.
    fs::permissions(node, fs::perms::owner_read | fs::perms::owner_write);

    // The usual id of the user "nobody" on Linux; the child runs under it while the test itself
    // stays root.
    const uid_t nobody = 65534;
    TermProcess term({{"--wait=1", "PBX Locked"}, nobody, ""});
    term.Write("hello\n");
    term.CloseInput();
    EXPECT_EQ(term.Wait(), 1) << term.Errors();
    // The name counts as not found, and the message below gives the cause, so a user can tell
    // missing rights from a missing unit.
    EXPECT_TRUE(Contains(term.Errors(), "no unit named \"PBX Locked\"")) << term.Errors();
    EXPECT_TRUE(Contains(term.Errors(), "may not open")) << term.Errors();
    EXPECT_EQ(unit->Written(), "");
}

// --run on the libusb backend: every line reaches each unit exactly once, the checks see the
// units' replies, and a unit pulled out mid-run is reported at the line it was at.
TEST_F(TermEmulatedTest, ARunOverTwoUnitsChecksEachReplyAndSendsEachLineOnce) {
    EmulatedUsbUnit* first = AddUnit("PBX Run A");
    EmulatedUsbUnit* second = AddUnit("PBX Run B");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    LineResponder answerFirst(first);
    LineResponder answerSecond(second);
    // The process id in the name keeps test processes running at the same time off each other's
    // file.
    const std::string file = std::filesystem::temp_directory_path() /
                             ("kestrune-run-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << "one\n#expect ^ok one$\ntwo\n#expect ^ok two$\n";
    const TermResult result = RunTerm({"--prompt=> ", "--run", file, "PBX Run A", "PBX Run B"}, "");
    std::filesystem::remove(file);
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_TRUE(Contains(result.output, "2 of 2 units passed")) << result.output;
    // Only the commands reach the unit; the #expect lines stay with the program.
    EXPECT_EQ(first->Written(), "one\rtwo\r");
    EXPECT_EQ(second->Written(), "one\rtwo\r");
}

TEST_F(TermEmulatedTest, ARunOnAUnitPulledOutStopsAtTheLineItWasAt) {
    EmulatedUsbUnit* unit = AddUnit("PBX Run Pulled");
    ASSERT_NE(unit, nullptr);
    const std::string file = std::filesystem::temp_directory_path() /
                             ("kestrune-run-pulled-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << "one\ntwo\n";
    // No answer comes: the run waits on the first line's prompt until the unit goes.
    TermProcess term(
        {{"--prompt=> ", "--timeout=60", "--run", file, "PBX Run Pulled"}, std::nullopt, ""});
    ASSERT_TRUE(PollUntil([&] { return unit->Written() == "one\r"; }, kTermWaitLimit));
    RemoveUnit(unit);
    EXPECT_EQ(term.Wait(), 1) << term.Errors();
    std::filesystem::remove(file);
    EXPECT_TRUE(Contains(term.Output(), "PBX Run Pulled  disconnected at line 1\n"))
        << term.Output();
}

}  // namespace
