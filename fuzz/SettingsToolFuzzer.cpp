// Runs the settings tool's whole path on two settings files made from the input: reading both,
// the tags, the locale, the merge and the written file, each held against the plain rules.
//
// Input layout (seeds in fuzz/corpus/settings_tool_fuzzer):
//   byte 0      most bytes one read hands over (0: no limit)
//   byte 1      length L of the language
//   bytes 2, 3  length U of userSettings.xml, low byte first
//   then L bytes of language, U bytes of userSettings.xml, and the rest is
//   defaultUserSettings.xml. Lengths beyond the end of the input are cut to what is there.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CapturedCout.h"
#include "InMemoryFiles.h"
#include "LiteralSettingsRules.h"
#include "UserSettings.h"

namespace {

namespace Literal = LiteralSettingsRules;
using Lines = std::vector<std::string>;

// A difference from the plain rules is a finding like a crash: stop with the reason.
void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "settings_tool_fuzzer: %s\n", what);
    std::abort();
}

struct Input {
    std::size_t bytesPerRead = 0;
    std::string language;
    std::string_view userFile;
    std::string_view defaultFile;
};

Input Parse(std::string_view bytes) {
    Input input;
    auto take = [&bytes](std::size_t count) {
        const std::string_view taken = bytes.substr(0, count);
        bytes.remove_prefix(taken.size());
        return taken;
    };
    auto byte = [&take]() {
        const std::string_view taken = take(1);
        return taken.empty() ? 0u : static_cast<unsigned char>(taken[0]);
    };
    input.bytesPerRead = byte();
    const std::size_t languageLength = byte();
    const std::size_t userLengthLow = byte();
    const std::size_t userLength = userLengthLow | (byte() << 8);
    input.language = std::string(take(languageLength));
    input.userFile = take(userLength);
    input.defaultFile = bytes;
    return input;
}

void RunTool(const Input& input, InMemoryFiles& files) {
    UserSettings settings;
    files.LimitReads(input.bytesPerRead);
    files.Put(UserSettings::strFileName, input.userFile);
    files.Put(UserSettings::strDefaultFileName, input.defaultFile);

    // The user's file goes into a list that already holds a line, which must stay in front.
    Lines userLines{"kept"};
    Require(settings.GetLines(UserSettings::strFileName, userLines), "GetLines failed");
    Require(!userLines.empty() && userLines.front() == "kept", "GetLines lost a line");
    userLines.erase(userLines.begin());
    Require(userLines == Literal::SplitLines(input.userFile), "GetLines split wrongly");
    Lines defaultLines;
    Require(settings.GetDefaultLines(UserSettings::strDefaultFileName, defaultLines),
            "GetDefaultLines failed");
    Require(defaultLines == Literal::SplitLines(input.defaultFile),
            "GetDefaultLines split wrongly");

    Lines userTags;
    Require(settings.GetTagsFromFile(userLines, userTags) == !userLines.empty(),
            "GetTagsFromFile result (user)");
    Require(userTags == Literal::TagsOf(userLines), "GetTagsFromFile tags (user)");
    Lines defaultTags;
    Require(settings.GetTagsFromFile(defaultLines, defaultTags) == !defaultLines.empty(),
            "GetTagsFromFile result (default)");
    Require(defaultTags == Literal::TagsOf(defaultLines), "GetTagsFromFile tags (default)");

    std::vector<int> lineIndices;
    const bool haveTags = !userTags.empty() && !defaultTags.empty();
    Require(settings.GetNewTags(userTags, defaultTags, lineIndices) == haveTags,
            "GetNewTags result");
    Require(lineIndices ==
                (haveTags ? Literal::MissingTagLines(userTags, defaultTags) : std::vector<int>{}),
            "GetNewTags indices");

    const std::string language = input.language.empty() ? "en_US" : input.language;
    Lines newLines;
    Require(settings.InsertLanguage(userLines, newLines, language) == !userLines.empty(),
            "InsertLanguage result");
    Require(newLines == Literal::WithLanguage(userLines, language), "InsertLanguage lines");
    if (userLines.empty()) return;

    const Literal::Merge expected = Literal::MergeNewLines(newLines, defaultLines);
    bool merged = false;
    std::string printed;
    {
        CapturedCout output;
        merged = settings.InsertNewLines(newLines, defaultLines);
        printed = output.Text();
    }
    Require(merged == expected.succeeded, "InsertNewLines result");
    Require(printed == expected.printed, "InsertNewLines message");
    if (!merged) return;
    Require(newLines == expected.lines, "InsertNewLines lines");

    Require(settings.CreateXmlFile(newLines, UserSettings::strFileName), "CreateXmlFile failed");
    Require(files.Get(UserSettings::strFileName) == Literal::WrittenText(newLines),
            "CreateXmlFile text");
    Require(files.Get(UserSettings::strDefaultFileName) == std::string(input.defaultFile),
            "the default file changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InMemoryFiles files;
    files.Clear();
    RunTool(Parse({reinterpret_cast<const char*>(data), size}), files);
    return 0;
}
