/*
 * Builds the two XML files side by side in one pass, so neither is held in memory whole. Each line
 * goes through one lambda that takes the default and the user wording together, with a flag that
 * leaves the line out of the user file. Whether an element is dropped, altered or nested depends
 * on its index alone, so the same line count gives the same bytes each time.
 */
#include "SettingsPairGenerator.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kGroupEvery = 50;  // every 50th element has child elements
constexpr int kChildrenPerGroup = 3;
constexpr int kDropEvery = 10;   // the user's file lacks every 10th element
constexpr int kChangeEvery = 7;  // and has its own value in every 7th

std::string Number(long value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*ld", width, value);
    return text;
}

}  // namespace

bool GenerateSettingsPair(long lines, const std::filesystem::path& directory) {
    std::ofstream defaults(directory / "defaultUserSettings.xml", std::ios::binary);
    std::ofstream user(directory / "userSettings.xml", std::ios::binary);
    const auto both = [&](const std::string& defaultLine, const std::string& userLine,
                          bool inUserFile) {
        defaults << defaultLine << "\n";
        if (inUserFile) user << userLine << "\r\n";
    };
    both("<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
         true);
    both("<userSettings>", "<userSettings>", true);
    both("    <locale>en_US</locale>", "    <locale>fr_FR</locale>", true);
    // Counts lines of the default file; the loop stops at lines - 1 to leave room for the closing
    // tag.
    long written = 3;
    for (long element = 0; written < lines - 1; ++element) {
        // Drops elements 5, 15, 25 and so on. Element 35 is also a multiple of 7, and there
        // dropping wins.
        const bool kept = element % kDropEvery != kDropEvery / 2;
        const bool changed = element % kChangeEvery == 0;
        // A group takes five lines and must still leave one for the closing tag. The first falls
        // on element 49 with 52 lines written, so it needs lines >= 58; otherwise a plain setting
        // is written.
        if (element % kGroupEvery == kGroupEvery - 1 && written + kChildrenPerGroup + 2 < lines) {
            const std::string name = "group" + Number(element, 7);
            both("    <" + name + ">", "    <" + name + ">", kept);
            for (int child = 0; child < kChildrenPerGroup; ++child) {
                const std::string childName = "item" + std::to_string(child);
                const std::string start = "        <" + name + childName + ">";
                const std::string end = "</" + name + childName + ">";
                both(start + "on" + end, start + (changed ? "off" : "on") + end, kept);
            }
            both("    </" + name + ">", "    </" + name + ">", kept);
            written += kChildrenPerGroup + 2;
        } else {
            const std::string name = "setting" + Number(element, 7);
            const std::string value = std::to_string(element % 1000);
            both("    <" + name + ">" + value + "</" + name + ">",
                 "    <" + name + ">" + (changed ? "changed" : value) + "</" + name + ">", kept);
            ++written;
        }
    }
    both("</userSettings>", "</userSettings>", true);
    // Closing flushes the buffers, so a late write error still shows in good() below.
    defaults.close();
    user.close();
    return defaults.good() && user.good();
}
