// The text forms of unit models: what the user writes after --ids, and the udev rule.
#include <cstdio>

#include "usb/UnitModels.h"

namespace {

constexpr std::size_t kMaxEchoed = 40;  // a bad id is quoted, but never at any length

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    // Up to 40 characters are quoted whole; 41 give the first 40 and three dots.
    quoted.append(text.substr(0, kMaxEchoed));
    if (text.size() > kMaxEchoed) quoted.append("...");
    quoted.push_back('"');
    return quoted;
}

// Returns the digit's value, 0 to 15 in either case, or -1 for any other character, which ParseId
// takes as an error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One id: 1 to 4 hex digits, optional 0x.
bool ParseId(std::string_view text, std::uint16_t& id, std::string& error) {
    // The prefix goes only when something follows it: "0x1" becomes "1", while a bare "0x" stays
    // and is refused at its 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty()) {
        error = "an id is missing";
        return false;
    }
    unsigned value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            error = Quoted(text) + " is not a hexadecimal number";
            return false;
        }
        value = value * 16 + static_cast<unsigned>(digit);
        // Checked after each digit, so value is at most 0xFFFF before the next multiplication and
        // cannot overflow; "10000" is refused at its last digit.
        if (value > 0xFFFF) {
            error = Quoted(text) + " is out of range (at most ffff)";
            return false;
        }
    }
    id = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

// Cuts the text at its commas and each pair at its first colon, gathering the models in a local
// list so that a bad pair anywhere leaves the caller's list as it was.
bool ParseUnitModels(std::string_view text, std::vector<UnitModel>& models, std::string& error) {
    std::vector<UnitModel> parsed;
    if (text.empty()) {
        error = "the list of unit ids is empty (expected VID:PID[,VID:PID...], e.g. 1209:0001)";
        return false;
    }
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view pair = text.substr(0, comma);
        const std::size_t colon = pair.find(':');
        if (colon == std::string_view::npos) {
            error = Quoted(pair) + " is not VID:PID (e.g. 1209:0001)";
            return false;
        }
        UnitModel model{};
        std::string why;
        // A second colon falls into the product id and fails there, as in "1:2:3"; when both ids
        // are bad, only the vendor id's reason is given.
        if (!ParseId(pair.substr(0, colon), model.vendorId, why) ||
            !ParseId(pair.substr(colon + 1), model.productId, why)) {
            error = "bad unit id " + Quoted(pair) + ": " + why;
            return false;
        }
        parsed.push_back(model);
        // A trailing comma does not end the loop here: "1209:0001," leaves an empty pair, which is
        // refused for having no colon.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    models = std::move(parsed);
    return true;
}

std::string FormatUnitModel(const UnitModel& model) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", model.vendorId, model.productId);
    return text;
}

std::string FormatUnitModels(const std::vector<UnitModel>& models) {
    std::string text;
    for (const UnitModel& model : models) {
        if (!text.empty()) text += ',';
        text += FormatUnitModel(model);
    }
    return text;
}

std::string UdevRuleText(const std::vector<UnitModel>& models) {
    std::string rule =
        "# Lets the user at the seat open the telephone-system units that Kestrune serves.\n"
        "# uaccess grants access to the logged-in user only; no world-writable device node.\n";
    for (const UnitModel& model : models) {
        // Each id prints as exactly four digits, so a line is about 110 characters and is never
        // cut.
        char line[200];
        std::snprintf(line, sizeof line,
                      "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"%04x\", "
                      "ATTR{idProduct}==\"%04x\", TAG+=\"uaccess\"\n",
                      model.vendorId, model.productId);
        rule += line;
    }
    return rule;
}
