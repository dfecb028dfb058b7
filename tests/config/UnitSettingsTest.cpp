// Settings per unit from kestrune.conf: the top level for every unit, a model's section, a
// unit's section over it; bad lines named by number and left out; the file read again when it
// changes, once per change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "TemporaryFolder.h"
#include "config/SettingsFile.h"
#include "config/SettingsWatch.h"
#include "config/UnitSettings.h"
#include "platform/Environment.h"

namespace {

using namespace std::chrono_literals;

// In the override test both models are listed in ids=, but only kModelA has a section. kModelB
// must therefore read the same as a unit whose model is not known.
constexpr UnitModel kModelA{0x1209, 0x0001};
constexpr UnitModel kModelB{0x1209, 0x0002};

// Reads the text into a fresh UnitSettingsFile and returns what holds for this unit and model once
// the layers are merged. The name kestrune.conf only serves to open the problem messages. When
// problems is given it is overwritten, not added to, so one vector can serve a whole loop.
UnitSettings Read(const std::string& text, const std::string& unit,
                  const std::optional<UnitModel>& model,
                  std::vector<std::string>* problems = nullptr) {
    UnitSettingsFile file;
    file.ReadText("kestrune.conf", text);
    if (problems != nullptr) *problems = file.Problems();
    return file.For(unit, model);
}

TEST(UnitSettingsTest, EveryKeyReadsAsWritten) {
    std::vector<std::string> problems;
    // The quotes keep the blank at the end of the prompt, and the 20 after them is the reply
    // timeout in seconds. Two quick lines with the same label form one command of two lines, in
    // file order. "quick Wake =" is a command that has one empty line, not a command without
    // lines.
    const UnitSettings settings = Read(
        "[unit Office 3]\n"
        "pace = prompt \"PBX> \" 20\n"
        "scrollback = 1000000\n"
        "stamps = utc\n"
        "capture-folder = /srv/captures/office 3\n"
        "font-size = 10.5\n"
        "highlight red = (?i)alarm|fault\n"
        "highlight #00AA00 = ^OK$\n"
        "quick Show time = show time\n"
        "quick Set clock = time 09:30\n"
        "quick Set clock = show time\n"
        "quick Wake =\n",
        "Office 3", std::nullopt, &problems);
    // The message is only built when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_TRUE(settings.pacing);
    EXPECT_EQ(settings.pacing->prompt, "PBX> ");
    EXPECT_EQ(settings.pacing->replyTimeout, 20s);
    EXPECT_FALSE(settings.pacing->echo);
    EXPECT_EQ(settings.scrollbackLines, 1000000u);
    EXPECT_EQ(settings.stamps, LineStamps::Utc);
    EXPECT_EQ(settings.captureFolder, "/srv/captures/office 3");
    EXPECT_EQ(settings.fontSize, 10.5);
    // A colour name is stored as its hex value and a hex value in lower case: red becomes #e01b24
    // and #00AA00 becomes #00aa00.
    EXPECT_EQ(settings.highlights,
              (std::vector<HighlightRule>{{"(?i)alarm|fault", "#e01b24"}, {"^OK$", "#00aa00"}}));
    EXPECT_EQ(settings.quickCommands,
              (std::vector<QuickCommand>{{"Show time", {"show time"}},
                                         {"Set clock", {"time 09:30", "show time"}},
                                         {"Wake", {""}}}));
}

TEST(UnitSettingsTest, PacesAsTheSendQuestionOffersThem) {
    // The number after delay is in milliseconds and the one after echo or a prompt in seconds,
    // with 10 seconds when it is left out. A prompt runs to the last quote, so "say "hi"> " keeps
    // its inner quotes. The delays 0 and 60001 are refused, and so is a prompt without quotes or
    // with nothing between them.
    const struct {
        const char* text;
        bool reads;
        std::chrono::milliseconds delay;
        bool echo;
        const char* prompt;  // nullptr: none
        std::chrono::milliseconds timeout;
    } cases[] = {
        {"none", true, 0ms, false, nullptr, 10s},
        {"echo", true, 0ms, true, nullptr, 10s},
        {"echo 30", true, 0ms, true, nullptr, 30s},
        {"delay 250", true, 250ms, false, nullptr, 10s},
        {"prompt \"PBX> \"", true, 0ms, false, "PBX> ", 10s},
        {"prompt  \"say \"hi\"> \"  600", true, 0ms, false, "say \"hi\"> ", 600s},
        {"delay 0", false, 0ms, false, nullptr, 10s},
        {"delay 60001", false, 0ms, false, nullptr, 10s},
        {"delay", false, 0ms, false, nullptr, 10s},
        {"echo 0", false, 0ms, false, nullptr, 10s},
        {"echo 10s", false, 0ms, false, nullptr, 10s},
        {"prompt PBX>", false, 0ms, false, nullptr, 10s},
        {"prompt \"\"", false, 0ms, false, nullptr, 10s},
        {"prompt \"", false, 0ms, false, nullptr, 10s},
        {"none 3", false, 0ms, false, nullptr, 10s},
        {"fast", false, 0ms, false, nullptr, 10s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PacingRule pacing;
        std::string why;
        ASSERT_EQ(ParsePacing(c.text, pacing, why), c.reads) << why;
        // For a refused text only the presence of a reason is checked; the remaining columns of
        // such a row are fillers.
        if (!c.reads) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(pacing.lineDelay, c.delay);
        EXPECT_EQ(pacing.echo, c.echo);
        EXPECT_EQ(pacing.prompt, c.prompt ? std::optional<std::string>(c.prompt) : std::nullopt);
        EXPECT_EQ(pacing.replyTimeout, c.timeout);
    }
}

TEST(UnitSettingsTest, AUnitsSectionOverridesItsModelsWhichOverridesTheTopLevel) {
    // Three layers that set the same keys to different values, so each result shows which layer it
    // came from. The ids line belongs to the other reader and must cause no problem here.
    const std::string text =
        "ids=1209:0001,1209:0002\n"
        "stamps = local\n"
        "font-size = 9\n"
        "quick Status = status\n"
        "highlight red = alarm\n"
        "[model 1209:0001]\n"
        "stamps = delta\n"
        "capture-folder = /srv/model-a\n"
        "quick Status = status all\n"
        "quick List = list\n"
        "highlight orange = alarm\n"
        "[unit Office 3]\n"
        "stamps = off\n"
        "quick List = list 10\n"
        "quick Save = save\n"
        "highlight blue = ^OK\n"
        "[unit Office 3 @ site-a]\n"
        "font-size = 14\n";
    // Single values come from the nearest layer that sets them. Quick commands are matched by
    // label and highlights by pattern: a match replaces the entry where it stands, and a new one
    // goes to the end. For Office 3 with kModelA, stamps go from local over delta to off, Status
    // comes from the model, List from the unit, and Save is added last.
    const struct {
        const char* unit;
        std::optional<UnitModel> model;
        LineStamps stamps;
        std::optional<std::string> captureFolder;
        double fontSize;
        std::vector<QuickCommand> quick;
        std::vector<HighlightRule> highlights;
    } cases[] = {
        {"Office 1",
         std::nullopt,
         LineStamps::Local,
         std::nullopt,
         9,
         {{"Status", {"status"}}},
         {{"alarm", "#e01b24"}}},
        {"Office 1",
         kModelB,
         LineStamps::Local,
         std::nullopt,
         9,
         {{"Status", {"status"}}},
         {{"alarm", "#e01b24"}}},
        {"Office 1",
         kModelA,
         LineStamps::SincePrevious,
         "/srv/model-a",
         9,
         {{"Status", {"status all"}}, {"List", {"list"}}},
         {{"alarm", "#e66100"}}},
        // The unit's section, over its model's when the device says which.
        {"Office 3",
         kModelA,
         LineStamps::None,
         "/srv/model-a",
         9,
         {{"Status", {"status all"}}, {"List", {"list 10"}}, {"Save", {"save"}}},
         {{"alarm", "#e66100"}, {"^OK", "#1c71d8"}}},
        {"Office 3",
         std::nullopt,
         LineStamps::None,
         std::nullopt,
         9,
         {{"Status", {"status"}}, {"List", {"list 10"}}, {"Save", {"save"}}},
         {{"alarm", "#e01b24"}, {"^OK", "#1c71d8"}}},
        // A site's unit is its own name.
        {"Office 3 @ site-a",
         std::nullopt,
         LineStamps::Local,
         std::nullopt,
         14,
         {{"Status", {"status"}}},
         {{"alarm", "#e01b24"}}},
    };
    std::vector<std::string> problems;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + (c.model ? " " + FormatUnitModel(*c.model) : ""));
        const UnitSettings settings = Read(text, c.unit, c.model, &problems);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(settings.stamps, c.stamps);
        EXPECT_EQ(settings.captureFolder, c.captureFolder);
        EXPECT_EQ(settings.fontSize, c.fontSize);
        EXPECT_EQ(settings.quickCommands, c.quick);
        EXPECT_EQ(settings.highlights, c.highlights);
        // No layer has a pace line, and the setting stays unset instead of taking a default value.
        EXPECT_FALSE(settings.pacing);
    }
}

// A leading ~ in the capture folder is the home folder, as a shell reads it; a ~ elsewhere, or
// one that names another user's home, is part of the name.
TEST(UnitSettingsTest, ACaptureFolderFromTheHomeFolder) {
    // Both platforms' names of the home folder, each restored afterwards.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "USERPROFILE"}) {
        const char* value = std::getenv(name);
        // The value is copied before the variable is changed, since the change may invalidate the
        // pointer.
        saved.emplace_back(name,
                           value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        // Both variables get the same folder, so the expected paths do not depend on which one the
        // platform reads.
        Platform::SetEnvironment(name, "/home/ops");
    }
    // A backslash after the tilde also ends it, on every platform, and is kept as written:
    // "~\captures" becomes "/home/ops\captures".
    const struct {
        const char* folder;
        const char* read;
    } cases[] = {
        {"~/captures/office 3", "/home/ops/captures/office 3"},
        {"~", "/home/ops"},
        {"~\\captures", "/home/ops\\captures"},
        {"/srv/~/captures", "/srv/~/captures"},
        {"~ops/captures", "~ops/captures"},
        {"~captures", "~captures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> problems;
        const UnitSettings settings = Read(std::string("capture-folder = ") + c.folder + "\n",
                                           "Office", std::nullopt, &problems);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(settings.captureFolder, std::optional<std::string>(c.read));
    }
    // With both variables gone there is nothing to put in place of the tilde. The line is then
    // reported and left out, and the folder is not taken literally.
    for (const auto& [name, value] : saved) Platform::UnsetEnvironment(name);
    std::vector<std::string> problems;
    EXPECT_FALSE(
        Read("capture-folder = ~/captures\n", "Office", std::nullopt, &problems).captureFolder);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("line 1: capture-folder starts with ~, but no home folder is known"),
              std::string::npos)
        << problems[0];
    // Only variables that had a value are set again; the others stay unset, as the loop above left
    // them.
    for (const auto& [name, value] : saved) {
        if (value) Platform::SetEnvironment(name, *value);
    }
}

TEST(UnitSettingsTest, ABadLineIsNamedByItsNumberAndTheRestStillCounts) {
    // Each text only has to occur somewhere in the message, so a short one such as "scrollback
    // must be" is enough once another row has checked the longer wording. Rows just outside a
    // range, such as 0 and 1000001 for scrollback, mark its limits.
    const struct {
        const char* line;
        const char* said;  // in what is said about line 3
    } cases[] = {
        {"pace = quickly", "expected pace = none, echo [SECONDS]"},
        {"pace", "expected pace = VALUE"},
        {"scrollback = 0", "scrollback must be a number of lines from 1 to 1000000"},
        {"scrollback = 1000001", "scrollback must be"},
        {"scrollback = 10k", "scrollback must be"},
        {"stamps = yes", "stamps must be off, on, local, utc or delta"},
        {"capture-folder =", "capture-folder needs a folder"},
        {"font-size = 4.5", "font-size must be 5 to 72 points"},
        {"font-size = 10.25", "font-size must be"},
        {"font-size = big", "font-size must be"},
        {"highlight = alarm", "expected highlight COLOUR = REGEX"},
        {"highlight reddish = alarm", "expected highlight COLOUR = REGEX"},
        {"highlight #12345 = alarm", "expected highlight COLOUR = REGEX"},
        {"highlight red =", "a highlight needs a pattern"},
        {"highlight red = (unclosed", "not a valid pattern: missing closing parenthesis"},
        {"highlight red = a{2,1}", "not a valid pattern: "},
        {"quick = status", "expected quick LABEL = LINE"},
        {"ids = 1234:5678", "not a setting of a unit: ids (the whole file's settings go before"},
        {"colour = red", "not a setting of a unit: colour"},
        {"[units Office 3]", "[units Office 3]: expected [unit NAME] or [model VID:PID]"},
        {"[model 1209:zz]", "[model 1209:zz]: expected [unit NAME] or [model VID:PID]"},
        {"[model 1:2,3:4]", "expected [unit NAME] or [model VID:PID]"},
        {"[unit Office 3", "expected [unit NAME] or [model VID:PID]"},
        {"[unit ]", "expected [unit NAME] or [model VID:PID]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> problems;
        const UnitSettings settings =
            Read(std::string("[unit Office 3]\nstamps = utc\n") + c.line + "\nfont-size = 12\n",
                 "Office 3", std::nullopt, &problems);
        // Exactly one problem, also for a bad section header: the font-size line below it is
        // dropped without a message of its own.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind("kestrune.conf, line 3: ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.said), std::string::npos) << problems[0];
        // What came before the bad line counts; after a bad section header its lines do not.
        EXPECT_EQ(settings.stamps, LineStamps::Utc);
        // After a bad header it is unknown whom the lines are for. The font size is therefore
        // given neither to the section before it, Office 3, nor to every unit.
        const bool badSection = c.line[0] == '[';
        EXPECT_EQ(settings.fontSize, badSection ? std::nullopt : std::optional<double>(12));
    }
}

TEST(UnitSettingsTest, ProblemsShowTheLinesBytesSafely) {
    std::vector<std::string> problems;
    // The length of 14 covers nine characters up to the value, the four of the escape sequence and
    // the zero byte. The text thus stops without a line end, and the line is still judged.
    Read(std::string("stamps = \x1b[2J\0x\n", 14), "Office", std::nullopt, &problems);
    ASSERT_EQ(problems.size(), 1u);
    // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
    // where char is signed.
    for (const char byte : problems[0]) {
        EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) << problems[0];
    }
}

TEST(UnitSettingsTest, ABadLineIsToldOnceWhileItStaysBad) {
    const std::string bad = "stamps = sometimes\n";
    // The closing bracket is missing. This line comes last in the texts that hold it, because
    // lines after a bad header are ignored and would not be reported.
    const std::string section = "[unit\n";
    struct Step {
        std::string text;
        std::vector<std::string> told;
    };
    const std::vector<Step> steps{
        {bad + section,
         {"f, line 1: stamps must be off, on, local, utc or delta (line ignored)",
          "f, line 2: [unit: expected [unit NAME] or [model VID:PID] (the "
          "section's lines are ignored)"}},
        // Another line changed, or one added above: the same bad lines, not told again.
        {"quick A = a\n" + bad + section, {}},
        {"quick A = b\n\n\n" + bad + section, {}},
        // A second bad line of the same text is new; so is another reason on the same text.
        {bad + bad + section,
         {"f, line 2: stamps must be off, on, local, utc or delta (line "
          "ignored)"}},
        {bad + bad + "stamps = never\n" + section,
         {"f, line 3: stamps must be off, on, local, utc or delta (line ignored)"}},
        // Mended, then broken again: told again.
        {"stamps = utc\n", {}},
        {bad, {"f, line 1: stamps must be off, on, local, utc or delta (line ignored)"}},
    };
    // This list is the only memory between steps. ProblemsToTell compares the file with it and
    // brings it up to date, also when there is nothing to tell; otherwise the line that is mended
    // and broken again would stay silent. The file object is new in each step.
    std::vector<std::string> told;
    for (const Step& step : steps) {
        UnitSettingsFile file;
        file.ReadText("f", step.text);
        EXPECT_EQ(ProblemsToTell(file, told), step.told) << step.text;
    }
}

// Like the fixture for the whole file's reader, but for tests in which the file on disk matters:
// both readers on one file, a missing file, and changes while the program runs.
class UnitSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTemporaryFolder("kestrune-unit-settings.");
        ASSERT_FALSE(folder.empty());
        path = (folder / "kestrune.conf").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes over the existing file instead of putting a new one in its place; the case of a file
    // replaced by rename is made separately in the test of the watch.
    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }

    std::filesystem::path folder;
    std::string path;
};

// The whole file's reader leaves the unit lines alone, and the unit reader the file's keys.
TEST_F(UnitSettingsFileTest, BothReadersTakeTheirOwnLinesOfOneFile) {
    // The line "ids=zz" is the seventh and lies inside a section. At the top level it would stop
    // the whole file's reader, but here that reader passes it by and the unit reader names it.
    Write(
        "ids=1234:5678\nstamps=utc\nquick Status=status\nremote=site-a\n"
        "[unit Office 3]\npace=echo\nids=zz\n[model 1234:5678]\nfont-size=11\n");
    SettingsFile whole;
    std::string error;
    ASSERT_TRUE(ReadSettingsFile(path, whole, error)) << error;
    EXPECT_EQ(whole.unitModels, (std::vector<UnitModel>{{0x1234, 0x5678}}));
    EXPECT_EQ(whole.sites.size(), 1u);

    UnitSettingsFile units;
    units.Read(path);
    ASSERT_EQ(units.Problems().size(), 1u);
    EXPECT_EQ(units.Problems()[0].rfind(path + ", line 7: not a setting of a unit: ids", 0), 0u);
    // One result drawn from all three layers: stamps from the top level, pace from the unit's
    // section and font size from the model's. The model's section comes after the unit's in the
    // file, and its font size still counts.
    const UnitSettings office = units.For("Office 3", UnitModel{0x1234, 0x5678});
    EXPECT_EQ(office.stamps, LineStamps::Utc);
    EXPECT_TRUE(office.pacing && office.pacing->echo);
    EXPECT_EQ(office.fontSize, 11);
    EXPECT_EQ(office.quickCommands.size(), 1u);

    // A bad unit line at the top level ends no program: the whole file's reader passes it.
    Write("ids=1234:5678\nstamps=sometimes\n");
    ASSERT_TRUE(ReadSettingsFile(path, whole, error)) << error;
    units.Read(path);
    ASSERT_EQ(units.Problems().size(), 1u);
    EXPECT_EQ(units.Problems()[0].rfind(path + ", line 2: stamps must be", 0), 0u);
}

// A typo at the top level is a bad line like one in a section: the unit reader names it with
// its number, the whole file's reader passes it, and the rest of the file counts. A bad value of
// a whole file's key still stops the file's reader: it decides which units are reached.
TEST_F(UnitSettingsFileTest, AnUnknownKeyAtTheTopLevelIsNamedAndIgnored) {
    // Each row has exactly one of the two messages, so every bad line is reported by one reader
    // and passed over by the other.
    const struct {
        const char* line;
        const char* said;     // about line 2, by the unit reader; nullptr: not its to judge
        const char* refused;  // by the whole file's reader; nullptr: read well
    } cases[] = {
        {"stamp = utc", "line 2: not a setting: stamp (line ignored)", nullptr},
        {"bogus line", "line 2: not a setting: bogus line (line ignored)", nullptr},
        {"units=1234:5678", "line 2: not a setting: units (line ignored)", nullptr},
        {"snapshot-commands = show", "line 2: not a setting: snapshot-commands", nullptr},
        {"ids=garbage", nullptr, "line 2: \"garbage\" is not VID:PID"},
        {"ids 1234:5678", nullptr, "line 2: expected ids=VID:PID[,VID:PID...]"},
        {"remote=-site", nullptr, "line 2: "},
        {"remote site-a", nullptr, "line 2: expected remote = VALUE"},
        {"serial=/dev/ttyUSB0", nullptr, "line 2: expected serial=PATH SPEED FORMAT [NAME]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Write(std::string("ids=1234:5678\n") + c.line + "\nremote=site-a\nstamps=utc\n");
        SettingsFile whole;
        std::string error;
        EXPECT_EQ(ReadSettingsFile(path, whole, error), c.refused == nullptr) << error;
        if (c.refused == nullptr) {
            EXPECT_EQ(whole.unitModels, (std::vector<UnitModel>{{0x1234, 0x5678}}));
            EXPECT_EQ(whole.sites.size(), 1u) << "the lines after it count";
        } else {
            EXPECT_EQ(error.rfind(path + ", " + c.refused, 0), 0u) << error;
        }
        UnitSettingsFile units;
        units.Read(path);
        if (c.said == nullptr) {
            EXPECT_TRUE(units.Problems().empty());
        } else {
            ASSERT_EQ(units.Problems().size(), 1u);
            EXPECT_EQ(units.Problems()[0].rfind(path + ", " + c.said, 0), 0u)
                << units.Problems()[0];
        }
        // Holds for every row: even when the whole file's reader refuses the file, the unit reader
        // goes on to the last line.
        EXPECT_EQ(units.For("Office", std::nullopt).stamps, LineStamps::Utc);
    }
}

TEST_F(UnitSettingsFileTest, NoFileIsNoSettingsAndAnUnreadableOneIsSaid) {
    // The same object is read into three times. Each Read starts its list of problems afresh, so
    // an empty list speaks for the latest path alone.
    UnitSettingsFile units;
    units.Read(path);
    EXPECT_TRUE(units.Problems().empty());
    EXPECT_EQ(units.For("Office", std::nullopt), UnitSettings{});
    units.Read("");
    EXPECT_TRUE(units.Problems().empty());
    std::filesystem::create_directory(path);
    units.Read(path);
    // The complaint is about the file itself, so it carries the path but no line number.
    EXPECT_EQ(units.Problems(), (std::vector<std::string>{path + ": not a regular file"}));
}

TEST_F(UnitSettingsFileTest, AChangeWhileRunningIsToldOnceAndReadsAnew) {
    Write("[unit Office]\nstamps=utc\n");
    // The watch is handed the time on each call, so this invented time can be moved on by whole
    // intervals without any waiting.
    SettingsWatch::Clock::time_point now{};
    // Made after the file was written, so the present state is the starting point: the first step,
    // which changes nothing, must not be told.
    SettingsWatch watch(path, now);
    UnitSettingsFile units;
    units.Read(path);
    EXPECT_EQ(units.For("Office", std::nullopt).stamps, LineStamps::Utc);

    // Each step works on the file the previous one left. "utc" and "off" have the same length, so
    // the size alone cannot give the second step away. Removing the file counts as a change too
    // and takes the setting with it, which is why stamps is then nullopt.
    const struct {
        const char* step;
        std::function<void()> change;  // nullptr: none
        bool told;
        std::optional<LineStamps> stamps;
    } steps[] = {
        {"nothing changed", nullptr, false, LineStamps::Utc},
        {"written with the same size", [&] { Write("[unit Office]\nstamps=off\n"); }, true,
         LineStamps::None},
        {"left alone", nullptr, false, LineStamps::None},
        {"replaced by rename",
         [&] {
             // The stream closes at the end of this statement, so the new file is complete before
             // it is renamed over the old one.
             std::ofstream(path + ".new", std::ios::binary) << "[unit Office]\nstamps=delta\n";
             std::filesystem::rename(path + ".new", path);
         },
         true, LineStamps::SincePrevious},
        {"removed", [&] { std::filesystem::remove(path); }, true, std::nullopt},
        {"still gone", nullptr, false, std::nullopt},
        {"created again", [&] { Write("[unit Office]\nstamps=local\n"); }, true, LineStamps::Local},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (step.change) {
            // A write within the clock's step must still be told: the size or identity differ,
            // or the clock has moved; wait for it to move so the case is about content alone.
            const auto before = Platform::StampOfFile(path);
            step.change();
            // Repeats the change until the file's stamp differs, for at most 200 waits of 5 ms,
            // about a second. Without this, a write of the same size within one tick of the file
            // clock could look like no change.
            for (int i = 0; i < 200 && Platform::StampOfFile(path) == before; ++i) {
                std::this_thread::sleep_for(5ms);
                step.change();
            }
        }
        // The file may already have changed, but no time has passed since the last look, so the
        // watch must say no. This early question must not use up the change either, as the next
        // look still has to tell it.
        EXPECT_FALSE(watch.Changed(now)) << "not due yet";
        // Moves on by exactly one interval, which checks that a look is due at that very moment
        // and not only after it.
        now += SettingsWatch::kLookEvery;
        EXPECT_EQ(watch.Changed(now), step.told);
        // The next look is counted from this one, whether or not a change was found.
        EXPECT_EQ(watch.NextLook(), now + SettingsWatch::kLookEvery);
        // The file is read again only when a change was told. A change that the watch missed would
        // therefore also show in the next check, as the old stamps.
        if (step.told) units.Read(path);
        EXPECT_EQ(units.For("Office", std::nullopt).stamps, step.stamps);
    }
}

}  // namespace
