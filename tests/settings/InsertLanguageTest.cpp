/*
 * Tests the copying of user lines to an output list with the language put in. A line that contains
 * locale is replaced as a whole by a newly built one, empty lines are left out, and the others are
 * copied unchanged and in order. The output list is appended to, and an empty input is the failing
 * case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UserSettings.h"

namespace {

using Lines = std::vector<std::string>;

struct LanguageCase {
    const char* name;
    Lines userLines;
    std::string language;
    Lines output;
};

// The match is a case-sensitive search in the whole line, so <localeFormat> is replaced too, while
// <Locale> is kept. Neither the old indentation nor the old value survives. In the first case
// seven lines become six: two are replaced and the empty one is dropped. Only a line of length
// zero counts as empty; one holding blanks or a CR stays. Three empty lines succeed with no
// output, unlike an empty list.
TEST(InsertLanguageTest, ReplacesEveryLocaleLineAndDropsEmptyLines) {
    const LanguageCase cases[] = {
        {"example",
         {"<?xml version=\"1.0\"?>", "<userSettings>", "  <locale>fr_FR</locale>", "",
          "    <alpha>5</alpha>", "    <localeFormat>1</localeFormat>", "</userSettings>"},
         "en_US",
         {"<?xml version=\"1.0\"?>", "<userSettings>", "    <locale>en_US</locale>",
          "    <alpha>5</alpha>", "    <locale>en_US</locale>", "</userSettings>"}},
        {"no locale line", {"<a>", "", "<b>", ""}, "de_DE", {"<a>", "<b>"}},
        {"capitals not matched",
         {"<Locale>x</Locale>", "LOCALE"},
         "de_DE",
         {"<Locale>x</Locale>", "LOCALE"}},
        {"locale inside a comment or value",
         {"<!-- locale -->", "<a>nolocale</a>"},
         "x",
         {"    <locale>x</locale>", "    <locale>x</locale>"}},
        {"indentation always four blanks",
         {"<locale>a</locale>", "\t\t<locale>b</locale>"},
         "c",
         {"    <locale>c</locale>", "    <locale>c</locale>"}},
        {"empty language", {"<locale>a</locale>"}, "", {"    <locale></locale>"}},
        {"language used unchanged",
         {"<locale>a</locale>"},
         " \"<&>' ",
         {"    <locale> \"<&>' </locale>"}},
        {"blank lines kept", {"  ", "\r"}, "x", {"  ", "\r"}},
        {"only empty lines", {"", "", ""}, "x", {}},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserSettings settings;
        Lines output;
        EXPECT_TRUE(settings.InsertLanguage(c.userLines, output, c.language));
        EXPECT_EQ(output, c.output);
    }
}

TEST(InsertLanguageTest, AppendsAfterExistingLines) {
    UserSettings settings;
    Lines output{"first"};
    EXPECT_TRUE(settings.InsertLanguage({"<locale>a</locale>", "<b>"}, output, "x"));
    EXPECT_EQ(output, (Lines{"first", "    <locale>x</locale>", "<b>"}));
}

TEST(InsertLanguageTest, FailsOnAnEmptyListAppendingNothing) {
    UserSettings settings;
    Lines output{"first"};
    EXPECT_FALSE(settings.InsertLanguage({}, output, "x"));
    EXPECT_EQ(output, Lines{"first"});
}

TEST(InsertLanguageTest, TakesALongLanguageWhole) {
    UserSettings settings;
    const std::string language(10000, 'q');
    Lines output;
    EXPECT_TRUE(settings.InsertLanguage({"<locale>a</locale>"}, output, language));
    EXPECT_EQ(output, Lines{"    <locale>" + language + "</locale>"});
}

}  // namespace
