/*
 * Pins down how tags are cut out of the lines of a settings file and which lines are looked at.
 * The first table puts one line between a root start and a root end and checks the text cut from
 * it; the second passes whole lists and checks where collecting starts and stops. Tags are plain
 * text, not parsed XML, and keep file order and repeats, which lets a caller relate them to line
 * positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UserSettings.h"

namespace {

using Lines = std::vector<std::string>;

struct LineCase {
    std::string line;
    std::string tag;
};

// The tag is the text after the first < up to the next >, or to the end of the line; without a <
// it begins at the line's start. Then the first blank and the first slash are removed, one of
// each. For <item id="a/b"/> the cut text is item id="a/b"/, which becomes itemid="ab"/ with the
// final slash still there. Tabs stay.
TEST(GetTagsFromFileTest, CutsTheTagOfOneLine) {
    const LineCase cases[] = {
        {"    <alpha>5</alpha>", "alpha"},
        {"    <group>", "group"},
        {"    </group>", "group"},
        {"<item/>", "item"},
        {"<item id=\"7\"/>", "itemid=\"7\""},
        {"<item id=\"7\" on=\"1\"/>", "itemid=\"7\" on=\"1\""},
        {"<item id=\"a/b\"/>", "itemid=\"ab\"/"},
        {"<!-- note -->", "!--note --"},
        {"<>", ""},
        {"</>", ""},
        {"<abc", "abc"},
        {"abc>def", "abc"},
        {"x>y<z", "z"},
        {"a b/c", "abc"},
        {"    ", "   "},
        {"<a />", "a"},
        {"</a b>", "ab"},
        {"</ >", ""},
        {"<ab/c>", "abc"},
        {"<a//b>", "a/b"},
        {"< a  b >", "a  b "},
        {"\t<a\tb>", "a\tb"},
        {"<?xml version=\"1.0\"?>", "?xmlversion=\"1.0\"?"},
        {std::string("<a\0b>", 5), std::string("a\0b", 3)},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        UserSettings settings;
        Lines tags;
        EXPECT_TRUE(settings.GetTagsFromFile({"<userSettings>", c.line, "</userSettings>"}, tags));
        EXPECT_EQ(tags, Lines{c.tag});
    }
}

struct ListCase {
    const char* name;
    Lines lines;
    Lines tags;
};

// Collecting starts after the first line that contains userSettings, even if that line is a
// comment, and the last line of the list is left out whatever it holds. So with an empty line at
// the end, the root end line is no longer last and yields the tag userSettings. Empty lines give
// no tag, while <> gives an empty one. A list without the root marker still succeeds.
TEST(GetTagsFromFileTest, TakesTagsOnlyBetweenTheRootLineAndTheLastLine) {
    const ListCase cases[] = {
        {"settings file",
         {"<?xml version=\"1.0\"?>", "<userSettings>", "    <locale>en_US</locale>", "    <group>",
          "        <beta>2</beta>", "    </group>", "", "</userSettings>"},
         {"locale", "group", "beta", "group"}},
        {"single line", {"<userSettings>"}, {}},
        {"no root line", {"<?xml?>", "<settings>", "    <a>1</a>", "</settings>"}, {}},
        {"root mentioned in an earlier comment",
         {"<!-- userSettings -->", "<userSettings>", "    <a>1</a>", "</userSettings>"},
         {"userSettings", "a"}},
        {"root end line followed by an empty line",
         {"<userSettings>", "    <a>1</a>", "</userSettings>", ""},
         {"a", "userSettings"}},
        {"root marker in another case", {"<usersettings>", "    <a>1</a>", "</x>"}, {}},
        {"comment and declaration after the root",
         {"<userSettings>", "<!-- note -->", "<?xml?>", "</userSettings>"},
         {"!--note --", "?xml?"}},
        {"attribute values differ",
         {"<userSettings>", "<item id=\"7\"/>", "<item id=\"8\"/>", "</userSettings>"},
         {"itemid=\"7\"", "itemid=\"8\""}},
        {"empty lines skipped, blank lines kept",
         {"<userSettings>", "", "    ", "", "</userSettings>"},
         {"   "}},
        {"empty tags appended", {"<userSettings>", "<>", "</>", "</userSettings>"}, {"", ""}},
        {"last line never looked at", {"<userSettings>", "<a>"}, {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserSettings settings;
        Lines tags;
        EXPECT_TRUE(settings.GetTagsFromFile(c.lines, tags));
        EXPECT_EQ(tags, c.tags);
    }
}

TEST(GetTagsFromFileTest, AppendsAfterExistingTags) {
    UserSettings settings;
    Lines tags{"old"};
    EXPECT_TRUE(settings.GetTagsFromFile({"<userSettings>", "<a>1</a>", "</userSettings>"}, tags));
    EXPECT_EQ(tags, (Lines{"old", "a"}));
}

TEST(GetTagsFromFileTest, FailsOnAnEmptyListLeavingTheTagsAlone) {
    UserSettings settings;
    Lines tags{"old"};
    EXPECT_FALSE(settings.GetTagsFromFile({}, tags));
    EXPECT_EQ(tags, Lines{"old"});
}

}  // namespace
