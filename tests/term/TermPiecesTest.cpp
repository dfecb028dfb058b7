// The pieces of kestrune-term on their own: command line, unit choice, input lines, the
// capture file and the keyboard's line (its pacing is tested with the pacing library).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "TemporaryFolder.h"
#include "demo/DemoUnits.h"
#include "platform/OpenFlags.h"
#include "term/InputLines.h"
#include "term/KeyboardInput.h"
#include "term/Messages.h"
#include "term/TermCapture.h"
#include "term/TermOptions.h"
#include "term/UnitChoice.h"
#include "term/UnitEvents.h"

namespace {

using namespace std::chrono_literals;

// Calls the program's parts directly, with no terminal and no unit, mostly through tables of
// inputs and expected results. Typed keys go through KeyboardLine, which puts finished lines into
// an InputLines queue and appends to a string what the terminal should show; InputLines also takes
// input in pieces and ends it with Finish. A capture is started, appended to and stopped on one
// CaptureFile, with failures told in an error text. The capture tests work on real files in the
// temporary folder, named after the process id so that parallel runs stay apart.
TEST(TermOptionsTest, ValuesAndDefaults) {
    const TermOptions defaults = ParseTermOptions({}).options;
    EXPECT_EQ(defaults.wait, 10s);
    EXPECT_EQ(defaults.idle, 500ms);
    EXPECT_EQ(defaults.lineDelay, 0ms);
    EXPECT_TRUE(defaults.follow);
    EXPECT_FALSE(defaults.list);
    EXPECT_FALSE(defaults.prompt.has_value());

    // A bare --simulate takes the default number of units. --wait and --timeout count seconds,
    // --line-delay and --idle milliseconds. The blank that ends the prompt is kept, and the
    // argument without a dash is the unit's name.
    const TermOptionsResult parsed = ParseTermOptions(
        {"--simulate", "--wait=3", "--line-delay=20", "--prompt=> ", "--timeout=7", "--idle=0",
         "--capture=out.txt", "--force", "--no-follow", "--list", "Office 3"});
    ASSERT_EQ(parsed.error, "");
    const TermOptions& o = parsed.options;
    EXPECT_EQ(o.simulatedUnits, kDefaultDemoUnits);
    EXPECT_EQ(o.wait, 3s);
    EXPECT_EQ(o.lineDelay, 20ms);
    EXPECT_EQ(o.prompt, "> ");
    EXPECT_EQ(o.timeout, 7s);
    EXPECT_EQ(o.idle, 0ms);
    EXPECT_EQ(o.captureFile, "out.txt");
    EXPECT_TRUE(o.force);
    EXPECT_FALSE(o.follow);
    EXPECT_TRUE(o.list);
    EXPECT_EQ(o.unitName, "Office 3");
    EXPECT_EQ(ParseTermOptions({"--simulate=16"}).options.simulatedUnits, 16);
}

// Only a piece of each message is compared. A number of eleven digits gets the same refusal as a
// malformed one instead of being cut to fit, and an empty argument counts as a unit name left
// empty.
TEST(TermOptionsTest, Errors) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--simulate=0"}, "--simulate takes"}, {{"--simulate=x"}, "--simulate takes"},
        {{"--wait"}, "--wait takes"},           {{"--wait=-1"}, "--wait takes"},
        {{"--wait=1.5"}, "--wait takes"},       {{"--idle=99999999999"}, "--idle takes"},
        {{"--prompt="}, "--prompt takes"},      {{"--capture"}, "--capture takes"},
        {{"-x"}, "unknown option: -x"},         {{"a", "b"}, "only one unit name"},
        {{""}, "the unit name is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_NE(ParseTermOptions(c.arguments).error.find(c.error), std::string::npos)
            << ParseTermOptions(c.arguments).error;
    }
}

// The same digits-only rule as Kestrune's: a sign, a space or a base is a malformed number.
TEST(TermOptionsTest, NumbersArePlainDecimalDigitsOnly) {
    // -0 is refused for its sign although its value would be zero. Each of the seven values is
    // tried with each of the five options, so none of them can follow a looser rule.
    for (const std::string value : {"+3", " 3", "3 ", "-0", "0x3", "3.0", "\xd9\xa3"}) {
        SCOPED_TRACE(value);
        for (const std::string option :
             {"--simulate=", "--wait=", "--line-delay=", "--timeout=", "--idle="}) {
            EXPECT_FALSE(ParseTermOptions({option + value}).error.empty()) << option;
        }
    }
    EXPECT_EQ(ParseTermOptions({"--simulate=03"}).options.simulatedUnits, 3);
}

// A unit is chosen by its exact name, or without a name when it is the only one. A name that is
// not attached gives NoneYet even while other units are there, and b does not match B. Two units
// and no name give Several, with both names in the message.
TEST(UnitChoiceTest, NamedOrOnlyUnit) {
    const std::vector<AttachedUnit> none;
    const std::vector<AttachedUnit> one = {{7, "A"}};
    const std::vector<AttachedUnit> two = {{7, "A"}, {9, "B"}};
    using Outcome = UnitChoice::Outcome;
    const struct {
        const std::vector<AttachedUnit>* attached;
        std::string wanted;
        Outcome outcome;
        SystemId id;
    } cases[] = {
        {&none, "", Outcome::NoneYet, 0}, {&none, "A", Outcome::NoneYet, 0},
        {&one, "", Outcome::Chosen, 7},   {&one, "B", Outcome::NoneYet, 0},
        {&two, "", Outcome::Several, 0},  {&two, "B", Outcome::Chosen, 9},
        {&two, "b", Outcome::NoneYet, 0},
    };
    for (const auto& c : cases) {
        const UnitChoice choice = ChooseUnit(*c.attached, c.wanted);
        EXPECT_EQ(choice.outcome, c.outcome) << c.wanted << " of " << c.attached->size();
        if (c.outcome == Outcome::Chosen) {
            EXPECT_EQ(choice.id, c.id);
        }
    }
    EXPECT_NE(ChooseUnit(two, "").message.find("\"A\", \"B\""), std::string::npos);
    EXPECT_NE(NoUnitMessage(two, "C").find("attached: \"A\", \"B\""), std::string::npos);
    EXPECT_NE(NoUnitMessage(none, "").find("no unit is attached"), std::string::npos);
}

// A unit the USB layer refused is said under the program's own name, at once.
TEST(UnitEventsTest, AUsbProblemIsSaidOnStandardErrorAsKestruneTerm) {
    UnitEvents events;
    ::testing::internal::CaptureStderr();
    events.PostUsbProblem("Unit 1209:0001 on bus 001 device 004 cannot be opened: busy.");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kestrune-term: Unit 1209:0001 on bus 001 device 004 cannot be opened: busy.\n");
}

// The unit layer says how opening went; kestrune-term words it, in the words it always had.
TEST(MessagesTest, AUnitNotOpenedIsWordedFromTheUnitLayersCode) {
    // The unit's name is given in single bytes and comes out as UTF-8: E9 becomes the pair C3 A9,
    // and the control byte 01 becomes a question mark.
    const struct {
        OpenResult result;
        const char* text;
    } cases[] = {
        {OpenResult::NoThreadLeft,
         "Unit \"PBX\xC3\xA9 ?\" cannot be opened: insufficient resources."},
        {OpenResult::Failed, "Unit \"PBX\xC3\xA9 ?\" cannot be opened: operation failed."},
        {OpenResult::NotRegistered, "Unit \"PBX\xC3\xA9 ?\" cannot be opened: not found."},
    };
    // Latin-1, with a control character.
    for (const auto& c : cases) EXPECT_EQ(UnitNotOpenedText("PBX\xE9 \x01", c.result), c.text);
}

// A line feed or a CR LF becomes one carriage return, also when the pair is split between pieces:
// "c\r" then "\nd" gives "abc\r" with no extra empty line after it. A carriage return inside a
// line stays, as in "x\ry". A NUL passes through, which is why that string is built with its
// length.
TEST(InputLinesTest, EachLineEndsWithOneCarriageReturn) {
    const struct {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {{"a\nb\r\n"}, {"a\r", "b\r"}},
        {{"ab", "c\r", "\nd"}, {"abc\r", "d\r"}},
        {{"\n\r\n"}, {"\r", "\r"}},
        {{"x\ry\n"}, {"x\ry\r"}},
        {{std::string("z\0\t\n", 4)}, {std::string("z\0\t\r", 4)}},
        {{"last\r"}, {"last\r"}},
        {{""}, {}},
    };
    for (const auto& c : cases) {
        InputLines lines;
        for (const std::string& piece : c.pieces) lines.Feed(piece);
        // Ends what is still open: "d" gets its carriage return, while "last\r" has one already
        // and gets no second. With no input there is no line to end.
        lines.Finish();
        std::vector<std::string> got;
        for (; !lines.Empty(); lines.PopFront()) got.push_back(lines.Front());
        EXPECT_EQ(got, c.lines);
    }
}

// An edit takes the whole line off with CR and ESC [ J and draws what is left: for "ab", erase,
// "c", Enter the screen gets ab, the removal, ac, and the removal again. Enter takes the line off
// because the unit's echo will show it; with local echo it writes CR LF instead. Erase removes a
// whole UTF-8 character, word erase also takes the blanks after the word, and a tab is drawn as
// one blank but sent as a tab.
TEST(KeyboardLineTest, KeysEditTheLineAndOnlyTheUnitsEchoStays) {
    using Outcome = KeyboardLine::Outcome;
    const struct {
        std::vector<std::string> reads;
        bool localEcho;
        Outcome outcome;
        std::vector<std::string> lines;
        std::string screen;
    } cases[] = {
        // Drawn as typed, taken off at Enter.
        {{"ls\n"}, false, Outcome::Typing, {"ls\r"}, "ls\r\x1b[J"},
        {{"ls\n"}, true, Outcome::Typing, {"ls\r"}, "ls\r\n"},
        {{"\n"}, false, Outcome::Typing, {"\r"}, ""},
        {{"ab\x7f", "c\n"}, false, Outcome::Typing, {"ac\r"}, "ab\r\x1b[Jac\r\x1b[J"},
        {{"ab\b\n"}, false, Outcome::Typing, {"a\r"}, "ab\r\x1b[Ja\r\x1b[J"},
        {{"\xc3\xa9\x7f\n"}, false, Outcome::Typing, {"\r"}, "\xc3\xa9\r\x1b[J"},
        {{"a b\x15", "c\n"}, false, Outcome::Typing, {"c\r"}, "a b\r\x1b[Jc\r\x1b[J"},
        {{"a bc \x17\n"}, false, Outcome::Typing, {"a \r"}, "a bc \r\x1b[Ja \r\x1b[J"},
        {{"\x7f\x15\x17x\n"}, false, Outcome::Typing, {"x\r"}, "x\r\x1b[J"},
        {{"a\tb\n"}, false, Outcome::Typing, {"a\tb\r"}, "a b\r\x1b[J"},
        // Other control keys are not typed.
        {{"a\x1a\x01\x1c\n"}, false, Outcome::Typing, {"a\r"}, "a\r\x1b[J"},
        // Ctrl-] then q quits; any other key goes into the line.
        {{"\x1d", "q"}, false, Outcome::Quit, {}, ""},
        {{"ab\x1dQ"}, false, Outcome::Quit, {}, "ab"},
        {{"ab\x1d", "c", "d\n"}, false, Outcome::Typing, {"abcd\r"}, "abcd\r\x1b[J"},
        {{"\x1d", "\x1d", "q"}, false, Outcome::Quit, {}, ""},
        // Ctrl-D ends the input on an empty line only.
        {{"\x04"}, false, Outcome::EndOfInput, {}, ""},
        {{"ab\x04", "\n"}, false, Outcome::Typing, {"ab\r"}, "ab\r\x1b[J"},
        {{"ab\n\x04"}, false, Outcome::EndOfInput, {"ab\r"}, "ab\r\x1b[J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reads));
        KeyboardLine keyboard(EditingKeys{}, c.localEcho);
        InputLines lines;
        std::string screen;
        Outcome outcome = Outcome::Typing;
        for (const std::string& read : c.reads) {
            // Nothing more is fed after Quit or EndOfInput. One keyboard object takes all reads of
            // a case, so a Ctrl-] that ends one read still applies to the first key of the next.
            if (outcome == Outcome::Typing) outcome = keyboard.Feed(read, lines, screen);
        }
        std::vector<std::string> got;
        for (; !lines.Empty(); lines.PopFront()) got.push_back(lines.Front());
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(screen, c.screen);
    }
}

TEST(KeyboardLineTest, TheTerminalsOwnEditingKeysCount) {
    EditingKeys keys;
    keys.erase = 0x08;
    keys.kill = 0x18;
    keys.endOfInput = 0x1a;
    KeyboardLine keyboard(keys, false);
    InputLines lines;
    std::string screen;
    // Step by step: abc loses c to 08, d makes abd, 18 empties the line, xy loses y to 7f, and z
    // makes xz. So 7f still erases although the erase key is set to 08.
    EXPECT_EQ(keyboard.Feed("abc\bd\x18xy\x7fz\n", lines, screen), KeyboardLine::Outcome::Typing);
    ASSERT_EQ(lines.Size(), 1u);
    EXPECT_EQ(lines.Front(), "xz\r");
    EXPECT_EQ(keyboard.Feed("\x1a", lines, screen), KeyboardLine::Outcome::EndOfInput);
}

// The typed line is taken off from where it starts, after the unit's output on that row, over
// as many rows as it wrapped onto.
TEST(KeyboardLineTest, HidingGoesBackToWhereTheTypedLineStarts) {
    const struct {
        int width;
        std::string output;  // before typing
        int typed;           // keys
        std::string erase;
    } cases[] = {
        {80, "PBX> ", 3, "\r\x1b[5C\x1b[J"},
        {80, "banner\r\nPBX> ", 3, "\r\x1b[5C\x1b[J"},
        {0, "PBX> ", 200, "\r\x1b[5C\x1b[J"},
        {10, "PBX> ", 5, "\r\x1b[5C\x1b[J"},
        {10, "PBX> ", 6, "\r\x1b[1A\x1b[5C\x1b[J"},
        {10, "PBX> ", 25, "\r\x1b[2A\x1b[5C\x1b[J"},
        {10, "0123456789ab", 3, "\r\x1b[2C\x1b[J"},
        {80, "\x1b[1mPBX>\x1b[0m ", 3, "\r\x1b[5C\x1b[J"},
        {80, "x\tPBX\b> ", 1, "\r\x1b[12C\x1b[J"},
        {80, "\xc3\xa9> ", 1, "\r\x1b[3C\x1b[J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.output));
        KeyboardLine keyboard(EditingKeys{}, false);
        // Set before Track, since the column where the output ends depends on the width: twelve
        // characters at width 10 end in column 2 of the next row.
        keyboard.SetWidth(c.width);
        keyboard.Track(c.output);
        InputLines lines;
        std::string screen;
        keyboard.Feed(std::string(static_cast<std::size_t>(c.typed), 'k'), lines, screen);
        screen.clear();
        keyboard.Hide(screen);
        EXPECT_EQ(screen, c.erase);
        // Drawn again after other output, and only once taken off.
        keyboard.Hide(screen);
        EXPECT_EQ(screen, c.erase);
        screen.clear();
        keyboard.Show(screen);
        EXPECT_EQ(screen, std::string(static_cast<std::size_t>(c.typed), 'k'));
    }
}

// Without --ids the program takes the settings file's ids (main.cpp): the manual says so.
TEST(TermOptionsTest, TheHelpSaysWhereTheIdsComeFrom) {
    const std::string help = TermUsageText();
    const std::size_t ids = help.find("  --ids=");
    ASSERT_NE(ids, std::string::npos);
    // The entry runs to the next line that starts with an option. If there is none, find gives
    // npos and substr stops at the end of the text.
    const std::string entry = help.substr(ids, help.find("\n  -", ids + 1) - ids);
    EXPECT_NE(entry.find("kestrune.conf"), std::string::npos) << entry;
    EXPECT_NE(entry.find("ids= line"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("not"), std::string::npos) << entry;
}

TEST(CaptureWriterTest, LineFeedsBecomeCrLfAndOtherBytesStay) {
    const auto path =
        std::filesystem::temp_directory_path() / ("capture-writer-" + std::to_string(::getpid()));
    std::filesystem::remove(path);
    CaptureFile writer;
    std::string error;
    ASSERT_TRUE(StartTermCapture(writer, path.string(), false, {}, error)) << error;
    ASSERT_TRUE(AppendTermCapture(writer, "a\nb\r\n", error));
    ASSERT_TRUE(AppendTermCapture(writer, std::string("\0\n\n", 3), error));
    ASSERT_TRUE(AppendTermCapture(writer, "", error));
    ASSERT_TRUE(StopTermCapture(writer, error));
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    file.close();  // Windows removes no file that is open
    // A CR that already stands before a line feed stays and another is added, so b CR LF becomes b
    // CR CR LF. The first write gives seven bytes and the second five, 12 in all.
    EXPECT_EQ(text.str(), std::string("a\r\nb\r\r\n\0\r\n\r\n", 12));

    CaptureFile again;
    EXPECT_FALSE(StartTermCapture(again, path.string(), false, {}, error));
    EXPECT_NE(error.find("exists"), std::string::npos);
    std::filesystem::remove(path);
}

// Bytes written into a file that was deleted, or whose folder was removed or moved, are lost at
// its close: the write after that is reported, as a failed one is.
TEST(CaptureWriterTest, AFileThatCannotBeFoundAnyMoreFailsTheNextWrite) {
    const auto base =
        std::filesystem::temp_directory_path() / ("capture-gone-" + std::to_string(::getpid()));
    const struct {
        const char* what;
        // False where the system refuses it (Windows removes and moves no file that is open).
        bool (*change)(const std::filesystem::path& folder);
    } cases[] = {
        {"folder removed",
         [](const std::filesystem::path& folder) {
             // The error_code form reports a refusal instead of throwing, so the case can answer
             // false and the test goes on.
             std::error_code error;
             std::filesystem::remove_all(folder, error);
             return !error;
         }},
        {"file deleted",
         [](const std::filesystem::path& folder) {
             std::error_code error;
             return std::filesystem::remove(folder / "c.txt", error);
         }},
        {"folder moved",
         [](const std::filesystem::path& folder) {
             std::error_code error;
             std::filesystem::rename(folder, folder.string() + "-moved", error);
             return !error;
         }},
    };
    bool changed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(base);
        // The case that moves the folder leaves it under this second name, and a full folder there
        // could make a later rename fail.
        std::filesystem::remove_all(base.string() + "-moved");
        ASSERT_TRUE(std::filesystem::create_directory(base));
        CaptureFile writer;
        std::string error;
        ASSERT_TRUE(StartTermCapture(writer, (base / "c.txt").string(), false, {}, error)) << error;
        ASSERT_TRUE(AppendTermCapture(writer, "before\n", error)) << error;
        if (c.change(base)) {
            changed = true;
            EXPECT_FALSE(AppendTermCapture(writer, "after\n", error));
            EXPECT_EQ(error, "cannot write the capture file: the file was deleted or moved away");
        }
        StopTermCapture(writer, error);
    }
    std::filesystem::remove_all(base);
    std::filesystem::remove_all(base.string() + "-moved");
    if (!changed) GTEST_SKIP() << "this system removes and moves no file that is open";
}

// A named pipe nobody reads would hold an open for writing up for good: it is refused at once,
// with or without --force, and so is a folder; a regular file is replaced only with --force.
TEST(CaptureWriterTest, OnlyARegularFileIsTakenAndNothingBlocks) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("capture-kinds-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "folder");
    const std::string pipe = (folder / "pipe").string();
    const bool havePipe = MakeFifo(pipe);
    ASSERT_TRUE(havePipe || !kHaveFifos);
    std::ofstream(folder / "file") << "old";

    const struct {
        std::string name;
        bool replace;
        bool opens;
        std::string error;
    } cases[] = {
        {"pipe", true, false, "is not a regular file"},
        {"pipe", false, false, "is not a regular file"},
        {"folder", true, false, "is not a regular file"},
        {"folder", false, false, "is not a regular file"},
        {"file", false, false, "exists (--force replaces it)"},
        {"file", true, true, ""},
        {"new", false, true, ""},
    };
    for (const auto& c : cases) {
        if (c.name == "pipe" && !havePipe) continue;
        SCOPED_TRACE(c.name + (c.replace ? " with --force" : ""));
        const std::string path = (folder / c.name).string();
        CaptureFile writer;
        std::string error;
        // Runs on its own thread so that the wait below can notice an open that blocks. writer and
        // error belong to that thread until the future is ready.
        auto opening = std::async(std::launch::async, [&] {
            return StartTermCapture(writer, path, c.replace, {}, error);
        });
        if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Released by a reader, so that the test can end.
            const int reader = ::open(pipe.c_str(), O_RDONLY | Platform::kOpenNoWait);
            // The reader stays open until the blocked open has returned. The future of std::async
            // also waits in its destructor, so without a reader the test would hang there.
            opening.wait();
            ::close(reader);
            ADD_FAILURE() << "the open blocked";
            continue;
        }
        EXPECT_EQ(opening.get(), c.opens) << error;
        if (!c.opens) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // No case appends anything, so a size of 0 shows that opening with replace emptied the three
    // old bytes.
    EXPECT_EQ(std::filesystem::file_size(folder / "file"), 0u) << "replaced and emptied";
    std::filesystem::remove_all(folder);
}

}  // namespace
