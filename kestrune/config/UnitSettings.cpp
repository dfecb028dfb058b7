/*
 * Turns the settings text into layers of UnitSettings (top level, per model, per unit name) and
 * merges them on request. Read fetches the text and hands it to ReadText, which starts from
 * nothing, walks the lines and passes settings to ReadSetting with the section they belong to. For
 * copies the top level and lays the model's and then the unit's section over it with LaidOver.
 * Problems go into two lists kept in step, messages and keys without line numbers, and
 * ProblemsToTell compares those keys with the ones of its last call.
 */
#include "config/UnitSettings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <set>
#include <string_view>

#include "config/SettingsSections.h"
#include "config/SettingsText.h"
#include "platform/SettingsPlace.h"
#include "runs/ReplyPattern.h"
#include "sites/PrintableText.h"

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";
// As the question before a send of many lines offers them.
constexpr long kLongestDelayMs = 60000;
constexpr long kLongestReplySeconds = 600;

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    // Text of blanks alone ends here, so the search from the back below is sure to find a
    // character.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A whole number from `lowest` to `highest`, digits only.
bool ReadNumber(std::string_view text, long lowest, long highest, long& number) {
    // Refusing all but digits keeps out a minus sign, which from_chars would take, as well as
    // blanks and units such as `10s`. Leading zeros pass: `007` reads as 7.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    // Digits too many for a long come back as an error, not as a wrapped number. A number that
    // fits but lies out of range is still stored in `number`, so callers go by the result and not
    // by the value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number >= lowest &&
           number <= highest;
}

// The reply time-out after an echo or a prompt: absent (10 s) or seconds.
bool ReadReplyTimeout(std::string_view text, PacingRule& pacing, std::string& why) {
    text = Trimmed(text);
    // An absent time-out leaves pacing.replyTimeout as PacingRule sets it.
    if (text.empty()) return true;
    long seconds = 0;
    if (!ReadNumber(text, 1, kLongestReplySeconds, seconds)) {
        why = "the time-out must be 1 to " + std::to_string(kLongestReplySeconds) + " seconds";
        return false;
    }
    pacing.replyTimeout = std::chrono::seconds(seconds);
    return true;
}

struct NamedColour {
    std::string_view name;
    std::string_view rgb;
};

// The colours a rule may name; any other as #rrggbb.
constexpr std::array kColours{
    NamedColour{"red", "#e01b24"},    NamedColour{"green", "#26a269"},
    NamedColour{"blue", "#1c71d8"},   NamedColour{"yellow", "#c88800"},
    NamedColour{"orange", "#e66100"}, NamedColour{"magenta", "#c061cb"},
    NamedColour{"purple", "#813d9c"}, NamedColour{"cyan", "#0a9396"},
    NamedColour{"brown", "#865e3c"},  NamedColour{"grey", "#77767b"},
    NamedColour{"gray", "#77767b"},   NamedColour{"black", "#000000"},
};

bool ReadColour(std::string_view text, std::string& colour) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedColour& named : kColours) {
        if (lower == named.name) {
            colour = named.rgb;
            return true;
        }
    }
    // Seven characters are the # and six hex digits. The lower-case copy is what gets stored, so
    // `#E01B24` becomes `#e01b24`; the short form `#abc` is refused.
    if (lower.size() == 7 && lower[0] == '#' &&
        lower.find_first_not_of("0123456789abcdef", 1) == std::string::npos) {
        colour = lower;
        return true;
    }
    return false;
}

// Does not check for a blank after `word`: `unitFoo` yields `Foo`. Callers rule that out, ReadText
// by looking at the character after the word, ReadSetting because IsUnitSettingKey has already
// passed the key.
std::string_view Qualifier(std::string_view key, std::string_view word) {
    return key.size() > word.size() && key.starts_with(word) ? Trimmed(key.substr(word.size()))
                                                             : std::string_view();
}

// One `KEY = VALUE` line of a section (or of the top level); false with the reason.
bool ReadSetting(std::string_view key, std::string_view value, UnitSettings& settings,
                 std::string& why) {
    // Each branch parses into locals and touches `settings` only once the value has proved good,
    // so a bad line leaves an earlier good one in force. Of two good lines for the same
    // single-valued key, the later wins.
    if (key == "pace") {
        PacingRule pacing;
        if (!ParsePacing(value, pacing, why)) return false;
        settings.pacing = pacing;
        return true;
    }
    if (key == "scrollback") {
        long lines = 0;
        if (!ReadNumber(value, 1, static_cast<long>(kMostScrollbackLines), lines)) {
            why = "scrollback must be a number of lines from 1 to 1000000";
            return false;
        }
        settings.scrollbackLines = static_cast<std::size_t>(lines);
        return true;
    }
    if (key == "stamps") {
        static constexpr std::array<std::pair<std::string_view, LineStamps>, 5> kKinds{{
            {"off", LineStamps::None},
            {"on", LineStamps::Local},
            {"local", LineStamps::Local},
            {"utc", LineStamps::Utc},
            {"delta", LineStamps::SincePrevious},
        }};
        for (const auto& [word, kind] : kKinds) {
            if (value == word) {
                settings.stamps = kind;
                return true;
            }
        }
        why = "stamps must be off, on, local, utc or delta";
        return false;
    }
    if (key == "capture-folder") {
        if (value.empty()) {
            why = "capture-folder needs a folder";
            return false;
        }
        // As a shell reads it: ~ alone or before a separator is the home folder.
        if (value == "~" || value.starts_with("~/") || value.starts_with("~\\")) {
            const std::string home = Platform::HomeFolderPlace();
            if (home.empty()) {
                why = "capture-folder starts with ~, but no home folder is known";
                return false;
            }
            // substr(1) drops the ~ and keeps the separator: with the home folder /home/ann,
            // `~/logs` becomes /home/ann/logs. A value such as `~bob/logs` does not get here and
            // is stored as written.
            settings.captureFolder = home + std::string(value.substr(1));
            return true;
        }
        settings.captureFolder = std::string(value);
        return true;
    }
    if (key == "font-size") {
        // Points, whole or with one decimal (10.5).
        const std::size_t dot = value.find('.');
        long whole = 0;
        long tenth = 0;
        // Without a dot, substr(0, npos) is the whole value. With one, exactly one digit must
        // follow: for `10.5` the dot is at 2 and the size is 4, giving 10 and 5, while `10.` and
        // `10.55` fail on the size.
        const bool read =
            ReadNumber(value.substr(0, dot), 1, 999, whole) &&
            (dot == std::string_view::npos ||
             (value.size() == dot + 2 && ReadNumber(value.substr(dot + 1), 0, 9, tenth)));
        const double points = static_cast<double>(whole) + static_cast<double>(tenth) / 10;
        // The limits are tested on the sum, so `72.0` passes and `72.1` does not, though both have
        // 72 as their whole part.
        if (!read || points < kSmallestFontSize || points > kLargestFontSize) {
            why = "font-size must be 5 to 72 points";
            return false;
        }
        settings.fontSize = points;
        return true;
    }
    if (key.starts_with("highlight")) {
        const std::string_view colourName = Qualifier(key, "highlight");
        HighlightRule rule;
        if (!ReadColour(colourName, rule.colour)) {
            why =
                "expected highlight COLOUR = REGEX, COLOUR a name (red, green, blue, yellow, "
                "orange, magenta, purple, cyan, brown, grey, black) or #rrggbb";
            return false;
        }
        if (value.empty()) {
            why = "a highlight needs a pattern";
            return false;
        }
        std::string reason;
        // Compiled here as a check, so that a bad pattern is reported with its line; what the rule
        // keeps is the pattern's text.
        if (!ReplyPattern::Compile(value, reason)) {
            why = "not a valid pattern: " + reason;
            return false;
        }
        rule.pattern = std::string(value);
        // Going through LaidOver gives a section the same rule within itself as between sections:
        // a second line with the same pattern changes the colour in place and does not add a
        // second rule.
        UnitSettings one;
        one.highlights.push_back(rule);
        settings.highlights = LaidOver(settings, one).highlights;
        return true;
    }
    // quick LABEL = LINE; each further line of the same label adds a line to it.
    const std::string label(Qualifier(key, "quick"));
    // IsUnitSettingKey lets a bare `quick` through, so that it gets this message and not the one
    // for an unknown key.
    if (label.empty()) {
        why = "expected quick LABEL = LINE";
        return false;
    }
    const auto found =
        std::find_if(settings.quickCommands.begin(), settings.quickCommands.end(),
                     [&label](const QuickCommand& command) { return command.label == label; });
    if (found != settings.quickCommands.end()) {
        found->lines.emplace_back(value);
    } else {
        settings.quickCommands.push_back({label, {std::string(value)}});
    }
    return true;
}

}  // namespace

// `pacing` is reset before the word is looked at, so a failed parse does not leave the caller's
// old rule in it. Callers that want to keep theirs parse into a fresh one, as ReadSetting does.
bool ParsePacing(std::string_view text, PacingRule& pacing, std::string& why) {
    text = Trimmed(text);
    const std::size_t blank = text.find_first_of(kSpace);
    const std::string_view word = text.substr(0, blank);
    const std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : Trimmed(text.substr(blank));
    pacing = PacingRule{};
    // The test on `rest` makes `none 5` fall through to the error at the end, since no later
    // branch takes `none`.
    if (word == "none" && rest.empty()) return true;
    if (word == "echo") {
        pacing.echo = true;
        return ReadReplyTimeout(rest, pacing, why);
    }
    if (word == "delay") {
        long ms = 0;
        if (!ReadNumber(rest, 1, kLongestDelayMs, ms)) {
            why = "expected pace = delay MS, 1 to " + std::to_string(kLongestDelayMs) + " ms";
            return false;
        }
        pacing.lineDelay = std::chrono::milliseconds(ms);
        return true;
    }
    if (word == "prompt") {
        // In double quotes, so that a blank at its end counts: "PBX> ".
        const std::size_t close = rest.rfind('"');
        // The closing quote is the last one in the line, so the text may hold quotes itself. close
        // == 0 means that the opening quote is the only one, close == 1 that the text is empty; an
        // empty prompt is refused.
        if (!rest.starts_with('"') || close == 0 || close == std::string_view::npos || close == 1) {
            why = "expected pace = prompt \"TEXT\" [SECONDS], the text in double quotes";
            return false;
        }
        // For `"PBX> " 20` the closing quote is at 6, so five characters are taken, the blank
        // included, and ` 20` goes on to be read as the time-out.
        pacing.prompt = std::string(rest.substr(1, close - 1));
        return ReadReplyTimeout(rest.substr(close + 1), pacing, why);
    }
    why = "expected pace = none, echo [SECONDS], prompt \"TEXT\" [SECONDS] or delay MS";
    return false;
}

// `wider` is taken by value and serves as the result. Optionals are replaced when `narrower` has
// them set, even to a value that means off: `stamps = off` in a unit's section overrides `stamps =
// utc` above it.
UnitSettings LaidOver(UnitSettings wider, const UnitSettings& narrower) {
    if (narrower.pacing) wider.pacing = narrower.pacing;
    if (narrower.scrollbackLines) wider.scrollbackLines = narrower.scrollbackLines;
    if (narrower.stamps) wider.stamps = narrower.stamps;
    if (narrower.captureFolder) wider.captureFolder = narrower.captureFolder;
    if (narrower.fontSize) wider.fontSize = narrower.fontSize;
    for (const HighlightRule& rule : narrower.highlights) {
        const auto same = std::find_if(
            wider.highlights.begin(), wider.highlights.end(),
            [&rule](const HighlightRule& other) { return other.pattern == rule.pattern; });
        if (same != wider.highlights.end()) {
            *same = rule;
        } else {
            wider.highlights.push_back(rule);
        }
    }
    // A command of the same label is replaced with all its lines, not extended. Adding lines to a
    // label happens in ReadSetting, within one section, so a unit's `quick` lines never mix with
    // its model's.
    for (const QuickCommand& command : narrower.quickCommands) {
        const auto same = std::find_if(
            wider.quickCommands.begin(), wider.quickCommands.end(),
            [&command](const QuickCommand& other) { return other.label == command.label; });
        if (same != wider.quickCommands.end()) {
            *same = command;
        } else {
            wider.quickCommands.push_back(command);
        }
    }
    return wider;
}

void UnitSettingsFile::Read(const std::string& path) {
    std::string text;
    std::string error;
    if (path.empty()) {
        ReadText(path, {});
        return;
    }
    switch (ReadSettingsText(path, text, error)) {
        case SettingsTextRead::Read:
            ReadText(path, text);
            return;
        case SettingsTextRead::Missing:
            ReadText(path, {});
            return;
        case SettingsTextRead::Failed:
            // Must come before the two pushes, because ReadText clears both lists. It also drops
            // the settings of the previous read, so a file that cannot be read sets nothing.
            ReadText(path, {});
            m_problems.push_back(error);
            m_problemKeys.push_back(error);
            return;
    }
}

// Can be called again on the same object, as everything from the last read is thrown away first.
// `section` points to where settings go: the top level at first, then the section last opened, or
// null while the lines of a bad header are skipped.
void UnitSettingsFile::ReadText(const std::string& path, const std::string& text) {
    *this = UnitSettingsFile{};
    UnitSettings* section = &m_everyUnit;
    bool inSection = false;
    std::size_t number = 1;
    // Declared outside the loop because the `problem` lambda captures it by reference and builds
    // the key from the line in hand.
    std::string_view line;
    const auto problem = [&](const std::string& why) {
        // `why` may quote the line, whose bytes can be anything.
        m_problems.push_back(path + ", line " + std::to_string(number) + ": " +
                             PrintableText(why, 300) + " (line ignored)");
        // A line cannot contain a newline, so the first one in the key marks where the line ends
        // and the reason begins.
        m_problemKeys.push_back(std::string(line) + '\n' + why);
    };
    // The count goes up in the loop header, so that the `continue`s for blank lines, comments and
    // sections still count their line.
    for (std::size_t start = 0; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        line = Trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (IsSectionHeader(line)) {
            inSection = true;
            // Cleared before the header is parsed: if neither form matches, it stays null and the
            // section's lines cannot land in the section before it.
            section = nullptr;
            const std::string_view inner =
                line.ends_with(']') ? Trimmed(line.substr(1, line.size() - 2)) : std::string_view();
            std::vector<UnitModel> models;
            std::string why;
            if (const std::string_view name = Qualifier(inner, "unit");
                inner.starts_with("unit") && !name.empty() &&
                (inner[4] == ' ' || inner[4] == '\t')) {
                // operator[] creates the section or finds the earlier one, so two `[unit NAME]`
                // blocks of the same name add up to one.
                section = &m_units[std::string(name)];
            } else if (const std::string_view model = Qualifier(inner, "model");
                       inner.starts_with("model") && !model.empty() &&
                       (inner[5] == ' ' || inner[5] == '\t') &&
                       ParseUnitModels(model, models, why) && models.size() == 1) {
                const auto known = std::find_if(
                    m_models.begin(), m_models.end(),
                    [&models](const ModelSection& other) { return other.model == models[0]; });
                // The pointer into m_models holds until the vector grows, which happens here
                // alone, at a later header that sets `section` anew.
                section = known != m_models.end()
                              ? &known->settings
                              : &m_models.emplace_back(ModelSection{models[0], {}}).settings;
            } else {
                m_problems.push_back(path + ", line " + std::to_string(number) + ": " +
                                     PrintableText(std::string(line), 300) +
                                     ": expected [unit NAME] or [model VID:PID] (the section's "
                                     "lines are ignored)");
                m_problemKeys.emplace_back(line);
            }
            continue;
        }
        // The first = splits the line, so a pattern or a command may contain more of them:
        // `highlight red = a=b` has the value `a=b`. A line without one is a key as a whole.
        const std::size_t equals = line.find('=');
        const std::string_view key =
            Trimmed(line.substr(0, equals == std::string_view::npos ? line.size() : equals));
        if (!IsUnitSettingKey(key)) {
            // Before the first section the whole file's keys are SettingsFile's to judge.
            if (inSection && section != nullptr) {
                problem("not a setting of a unit: " + std::string(key) +
                        " (the whole file's settings go before the first section)");
            } else if (!inSection && !IsWholeFileKey(key)) {
                problem("not a setting: " + std::string(key));
            }
            continue;
        }
        // Reached by good keys under a bad header: they are skipped without a message, as the
        // header's own has said so.
        if (section == nullptr) continue;
        if (equals == std::string_view::npos) {
            problem("expected " + std::string(key) + " = VALUE");
            continue;
        }
        std::string why;
        if (!ReadSetting(key, Trimmed(line.substr(equals + 1)), *section, why)) problem(why);
    }
}

// Order makes the precedence: what is laid on last wins, so the unit's section comes after the
// model's. A unit without sections of its own or of its model gets the top level as it is.
UnitSettings UnitSettingsFile::For(const std::string& unitName,
                                   const std::optional<UnitModel>& model) const {
    UnitSettings settings = m_everyUnit;
    if (model) {
        for (const ModelSection& section : m_models) {
            if (section.model == *model) settings = LaidOver(std::move(settings), section.settings);
        }
    }
    if (const auto unit = m_units.find(unitName); unit != m_units.end()) {
        settings = LaidOver(std::move(settings), unit->second);
    }
    return settings;
}

std::vector<std::string> ProblemsToTell(const UnitSettingsFile& file,
                                        std::vector<std::string>& told) {
    // Counted: of two equal bad lines, a second one is new.
    std::multiset<std::string> before(told.begin(), told.end());
    std::vector<std::string> tell;
    // Problems() and ProblemKeys() are read with the same index, so whatever adds to one list must
    // add to the other.
    for (std::size_t i = 0; i < file.Problems().size(); ++i) {
        const auto known = before.find(file.ProblemKeys()[i]);
        if (known != before.end()) {
            // Erases the one entry found, not all that are equal: with one copy told before and
            // two in the file now, the first uses it up and the second is told.
            before.erase(known);
        } else {
            tell.push_back(file.Problems()[i]);
        }
    }
    // Replaced, not added to, so a problem that was mended and comes back later is told again.
    told = file.ProblemKeys();
    return tell;
}
