/*
 * Tests how settings that the user's file lacks are merged in from the default file. GetNewTags
 * compares the tags of both files and returns line indices into the default file; InsertNewLines
 * then puts those default lines into the user's list at the same indices. Tables fix the results
 * and printed messages for chosen lists, and a randomised test compares the merge with a plain
 * model built from the same tag functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "CapturedCout.h"
#include "UserSettings.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kDeclaration = "<?xml version=\"1.0\"?>";
const std::string kRootStart = "<userSettings>";
const std::string kRootEnd = "</userSettings>";

struct NewTagsCase {
    const char* name;
    Lines userTags;
    Lines defaultTags;
    std::vector<int> indicesBefore;
    bool result;
    std::vector<int> indices;
};

// The index is the tag's position in the default tags plus 2. In the first case the user lacks c
// and d, at positions 2 and 4, which gives 4 and 6; how often or where the user has a tag does not
// matter. A missing tag is listed at each of its positions, as g is with 2 and 4. If either tag
// list is empty, the call fails and the indices stay as they were.
TEST(GetNewTagsTest, ListsTheLineOfEveryDefaultTagTheUserLacks) {
    const NewTagsCase cases[] = {
        {"presence only, wherever and however often",
         {"b", "a", "a"},
         {"a", "b", "c", "a", "d"},
         {},
         true,
         {4, 6}},
        {"a missing tag counts at each occurrence", {"x"}, {"g", "x", "g"}, {}, true, {2, 4}},
        {"nothing missing", {"a", "b"}, {"b", "a"}, {}, true, {}},
        {"case-sensitive", {"Alpha"}, {"alpha"}, {}, true, {2}},
        {"whole strings only", {"alphabet"}, {"alpha"}, {}, true, {2}},
        {"empty tag is a tag", {""}, {"", "a"}, {}, true, {3}},
        {"appends after existing entries", {"a"}, {"a", "b"}, {99}, true, {99, 3}},
        {"empty user tags", {}, {"a"}, {7}, false, {7}},
        {"empty default tags", {"a"}, {}, {7}, false, {7}},
    };
    for (const NewTagsCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserSettings settings;
        std::vector<int> indices = c.indicesBefore;
        EXPECT_EQ(settings.GetNewTags(c.userTags, c.defaultTags, indices), c.result);
        EXPECT_EQ(indices, c.indices);
    }
}

// output is the text expected on standard output. A message there does not mean a false result:
// several cases print an error, leave the lines alone and still return true.
struct MergeCase {
    const char* name;
    Lines userLines;
    Lines defaultLines;
    bool result;
    Lines merged;
    std::string output;
};

const Lines kDefaultFile = {kDeclaration,
                            kRootStart,
                            "    <locale>en_US</locale>",
                            "    <alpha>5</alpha>",
                            "    <group>",
                            "        <beta>2</beta>",
                            "    </group>",
                            "    <gamma>0</gamma>",
                            kRootEnd};

// Indices refer to the list as it is after the earlier insertions. In the case where positions
// follow the default file, gamma has index 3 and beta 4: gamma goes in after delta, beta after
// gamma, and the user's alpha moves to the end of the settings. An index beyond the list appends,
// even after the root end: beta has index 5 there, but the user has 4 lines. Lists of equal length
// are left alone, even if their tags differ.
TEST(InsertNewLinesTest, InsertsMissingDefaultLinesAtTheirDefaultIndex) {
    const MergeCase cases[] = {
        {"missing elements, one with children",
         {kDeclaration, kRootStart, "    <locale>en_US</locale>", "    <alpha>9</alpha>", kRootEnd},
         kDefaultFile,
         true,
         {kDeclaration, kRootStart, "    <locale>en_US</locale>", "    <alpha>9</alpha>",
          "    <group>", "        <beta>2</beta>", "    </group>", "    <gamma>0</gamma>",
          kRootEnd},
         ""},
        {"equal line counts add nothing",
         {kDeclaration, kRootStart, "    <locale>en_US</locale>", "    <alpha>5</alpha>",
          "    <group>", "        <beta>2</beta>", "    </group>", "    <delta>1</delta>",
          kRootEnd},
         kDefaultFile,
         true,
         {kDeclaration, kRootStart, "    <locale>en_US</locale>", "    <alpha>5</alpha>",
          "    <group>", "        <beta>2</beta>", "    </group>", "    <delta>1</delta>",
          kRootEnd},
         ""},
        {"first setting missing goes right after the root start",
         {kDeclaration, kRootStart, "    <b>2</b>", kRootEnd},
         {kDeclaration, kRootStart, "    <a>1</a>", "    <b>1</b>", "    <c>1</c>", kRootEnd},
         true,
         {kDeclaration, kRootStart, "    <a>1</a>", "    <b>2</b>", "    <c>1</c>", kRootEnd},
         ""},
        {"missing locale comes from the default file",
         {kDeclaration, kRootStart, "    <alpha>9</alpha>", "    <group>", "        <beta>2</beta>",
          "    </group>", "    <gamma>0</gamma>", kRootEnd},
         kDefaultFile,
         true,
         {kDeclaration, kRootStart, "    <locale>en_US</locale>", "    <alpha>9</alpha>",
          "    <group>", "        <beta>2</beta>", "    </group>", "    <gamma>0</gamma>",
          kRootEnd},
         ""},
        {"positions follow the default file",
         {kDeclaration, kRootStart, "    <delta>1</delta>", "    <alpha>9</alpha>", kRootEnd},
         {kDeclaration, kRootStart, "    <alpha>5</alpha>", "    <gamma>0</gamma>",
          "    <beta>2</beta>", kRootEnd},
         true,
         {kDeclaration, kRootStart, "    <delta>1</delta>", "    <gamma>0</gamma>",
          "    <beta>2</beta>", "    <alpha>9</alpha>", kRootEnd},
         ""},
        {"only the missing child of a present group",
         {kDeclaration, kRootStart, "    <group>", "        <beta>7</beta>", "    </group>",
          kRootEnd},
         {kDeclaration, kRootStart, "    <group>", "        <beta>2</beta>",
          "        <delta>3</delta>", "    </group>", kRootEnd},
         true,
         {kDeclaration, kRootStart, "    <group>", "        <beta>7</beta>",
          "        <delta>3</delta>", "    </group>", kRootEnd},
         ""},
        {"attribute values make different settings",
         {kDeclaration, kRootStart, "    <item id=\"8\"/>", kRootEnd},
         {kDeclaration, kRootStart, "    <item id=\"7\"/>", "    <z>1</z>", kRootEnd},
         true,
         {kDeclaration, kRootStart, "    <item id=\"7\"/>", "    <z>1</z>", "    <item id=\"8\"/>",
          kRootEnd},
         ""},
        {"an empty default line shifts the index",
         {kDeclaration, kRootStart, "    <alpha>9</alpha>", kRootEnd},
         {kDeclaration, kRootStart, "    <alpha>5</alpha>", "", "    <gamma>0</gamma>", kRootEnd},
         true,
         {kDeclaration, kRootStart, "    <alpha>9</alpha>", "", kRootEnd},
         ""},
        {"an empty last default line brings a second root end",
         {kDeclaration, kRootStart, "    <a>9</a>", kRootEnd},
         {kDeclaration, kRootStart, "    <a>1</a>", kRootEnd, ""},
         true,
         {kDeclaration, kRootStart, "    <a>9</a>", kRootEnd, kRootEnd},
         ""},
        {"index past the end appends",
         {kDeclaration, kRootStart, "    <x>1</x>", kRootEnd},
         {kDeclaration, kRootStart, "    <x>1</x>", "    <x>2</x>", "    <x>3</x>",
          "    <beta>2</beta>", kRootEnd},
         true,
         {kDeclaration, kRootStart, "    <x>1</x>", kRootEnd, "    <beta>2</beta>"},
         ""},
        {"several indices past the end append in order",
         {kDeclaration, kRootStart, "    <x>1</x>", kRootEnd},
         {kDeclaration, kRootStart, "    <x>1</x>", "    <x>2</x>", "    <x>3</x>", "    <b>2</b>",
          "    <c>3</c>", kRootEnd},
         true,
         {kDeclaration, kRootStart, "    <x>1</x>", kRootEnd, "    <b>2</b>", "    <c>3</c>"},
         ""},
        {"a setting only the user has stays, nothing missing",
         {kDeclaration, kRootStart, "    <a>2</a>", "    <own>1</own>", kRootEnd},
         {kDeclaration, kRootStart, "    <a>1</a>", kRootEnd},
         true,
         {kDeclaration, kRootStart, "    <a>2</a>", "    <own>1</own>", kRootEnd},
         ""},
        {"empty user list", {}, kDefaultFile, false, {}, ""},
        {"empty default list",
         {kDeclaration, kRootStart, kRootEnd},
         {},
         true,
         {kDeclaration, kRootStart, kRootEnd},
         "ERROR: Cannot get lines from file defaultUserSettings.xml.\n"},
        {"user lines without a tag",
         {kDeclaration, kRootStart, kRootEnd},
         kDefaultFile,
         true,
         {kDeclaration, kRootStart, kRootEnd},
         "ERROR: Cannot insert new lines into file userSettings.xml.\n"},
        {"default lines without a tag",
         {kDeclaration, kRootStart, "    <a>1</a>", kRootEnd},
         {kDeclaration, "<settings>", "    <a>1</a>", "    <b>1</b>", "</settings>"},
         true,
         {kDeclaration, kRootStart, "    <a>1</a>", kRootEnd},
         "ERROR: Cannot insert new lines into file userSettings.xml.\n"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserSettings settings;
        Lines lines = c.userLines;
        // The capture must be in place before the merge prints, and a new one in each pass starts
        // with no text.
        const CapturedCout printed;
        const bool result = settings.InsertNewLines(lines, c.defaultLines);
        EXPECT_EQ(printed.Text(), c.output);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(lines, c.merged);
    }
}

// The merge is one pass; it must agree with inserting each default line k at position k (or at
// the end when the list is shorter), one after the other in ascending order of k.
Lines InsertOneByOne(Lines userLines, const Lines& defaultLines) {
    UserSettings settings;
    Lines userTags;
    Lines defaultTags;
    settings.GetTagsFromFile(userLines, userTags);
    settings.GetTagsFromFile(defaultLines, defaultTags);
    std::vector<int> indices;
    // These are the two cases in which the merge adds nothing: equal line counts, and a tag list
    // that is empty on either side. The size test comes first, so no indices are worked out for
    // equal lists.
    if (userLines.size() == defaultLines.size() ||
        !settings.GetNewTags(userTags, defaultTags, indices)) {
        return userLines;
    }
    for (const int k : indices) {
        // The size is read anew for each index, since every insertion makes the list longer. With
        // 4 lines and indices 5 and 6, the first line is appended at 4 and the second at 5, so
        // they keep their order.
        const std::size_t position = std::min<std::size_t>(k, userLines.size());
        userLines.insert(userLines.begin() + static_cast<std::ptrdiff_t>(position),
                         defaultLines[k]);
    }
    return userLines;
}

Lines RandomSettingsFile(std::mt19937& random) {
    const char* const tags[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> tag(0, 7);
    std::uniform_int_distribution<int> shape(0, 9);
    Lines lines{kDeclaration, kRootStart};
    for (int n = length(random); n > 0; --n) {
        const int kind = shape(random);
        const std::string name = tags[tag(random)];
        if (kind == 0) {
            lines.push_back("");
        } else if (kind == 1) {
            lines.push_back("    <" + name + ">");
        } else if (kind == 2) {
            lines.push_back("    </" + name + ">");
        } else if (kind == 3) {
            // kind is 3 here, so the line for c is <c id="a/3"/>. Its first slash is inside the
            // value, and the tag becomes cid="a3"/.
            lines.push_back("    <" + name + " id=\"a/" + std::to_string(kind) + "\"/>");
        } else if (kind == 4) {
            lines.push_back("    <" + name + "/>");
        } else {
            lines.push_back("    <" + name + ">" + std::to_string(kind) + "</" + name + ">");
        }
    }
    lines.push_back(kRootEnd);
    return lines;
}

TEST(InsertNewLinesTest, AgreesWithInsertingOneLineAfterAnother) {
    // The fixed seed lets a failing round be repeated with the same standard library. Both files
    // draw from this one generator, so changing the order or number of draws changes all later
    // rounds.
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        const Lines defaultLines = RandomSettingsFile(random);
        Lines userLines = RandomSettingsFile(random);
        // The locale step never leaves empty lines in the user's list.
        std::erase(userLines, std::string());
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The model takes the user's lines by value and must run first, because the merge changes
        // them in place.
        const Lines expected = InsertOneByOne(userLines, defaultLines);
        UserSettings settings;
        {
            const CapturedCout quiet;  // the merge's messages are not what this test checks
            EXPECT_TRUE(settings.InsertNewLines(userLines, defaultLines));
        }
        ASSERT_EQ(userLines, expected);
    }
}

}  // namespace
