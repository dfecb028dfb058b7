/*
 * Checks that UserSettings::SearchAndReplace changes only the first match in the string passed in,
 * returns whether there was one, and leaves the text alone otherwise.
 */
#include <gtest/gtest.h>

#include "UserSettings.h"

namespace {

struct ReplaceCase {
    std::string text;
    std::string search;
    std::string replacement;
    bool found;
    std::string result;
};

TEST(SearchAndReplaceTest, ReplacesOnlyTheFirstOccurrence) {
    const ReplaceCase cases[] = {
        {"a/b/c", "/", "", true, "ab/c"},
        {"abc", "/", "", false, "abc"},
        {"", "/", "", false, ""},
        {"one two", " ", "", true, "onetwo"},
        {"xx", "x", "long", true, "longx"},
        {"hello world", "world", "", true, "hello "},
        {"Locale", "locale", "L", false, "Locale"},
        {"ab", "abc", "", false, "ab"},
        {std::string("a\0b", 3), std::string("\0", 1), "-", true, "a-b"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' '" << c.search << "'");
        UserSettings settings;
        // The call edits its first argument in place, so each case works on a copy of the const
        // table's text.
        std::string text = c.text;
        EXPECT_EQ(settings.SearchAndReplace(text, c.search, c.replacement), c.found);
        EXPECT_EQ(text, c.result);
    }
}

}  // namespace
