#include "runs/RunScript.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

enum class Directive { None, Expect, Fail, Timeout };

// The directive a line holds and what follows its word; a `#` line that is none is a comment.
Directive ReadDirective(std::string_view line, std::string_view& argument) {
    static constexpr struct {
        std::string_view word;
        Directive directive;
    } kWords[] = {{"#expect", Directive::Expect},
                  {"#fail", Directive::Fail},
                  {"#timeout", Directive::Timeout}};
    for (const auto& [word, directive] : kWords) {
        if (!line.starts_with(word)) continue;
        std::string_view rest = line.substr(word.size());
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') continue;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
        argument = rest;
        return directive;
    }
    return Directive::None;
}

bool ReadSeconds(std::string_view text, std::chrono::milliseconds& timeout) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds <= 0) {
        return false;
    }
    const double millis = std::ceil(seconds * 1000.0);
    if (millis > static_cast<double>(kLongestStepTimeout.count())) return false;
    timeout = std::chrono::milliseconds(static_cast<long long>(millis));
    return true;
}

}  // namespace

bool ParseRunScript(const std::vector<std::string>& lines, RunScript& script, std::string& reason) {
    RunScript parsed;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const std::string where = "line " + std::to_string(index + 1) + ": ";
        if (!line.starts_with('#')) {
            parsed.steps.push_back(RunStep{line, index + 1, {}, {}, std::nullopt});
            continue;
        }
        std::string_view argument;
        const Directive directive = ReadDirective(line, argument);
        if (directive == Directive::None) continue;
        const std::string word = line.substr(0, line.find_first_of(" \t"));
        if (parsed.steps.empty()) {
            reason = where + word + " comes before any command";
            return false;
        }
        RunStep& step = parsed.steps.back();
        if (directive == Directive::Timeout) {
            if (!ReadSeconds(argument, step.timeout.emplace())) {
                reason = where + "#timeout takes a number of seconds, more than 0 and at most 3600";
                return false;
            }
            continue;
        }
        if (argument.empty()) {
            reason = where + word + " needs a pattern";
            return false;
        }
        std::string why;
        std::optional<ReplyPattern> pattern = ReplyPattern::Compile(argument, why);
        if (!pattern) {
            reason = where;
            reason += "the pattern is not valid: ";
            reason += why;
            return false;
        }
        (directive == Directive::Expect ? step.expect : step.fail).push_back(std::move(*pattern));
    }
    if (parsed.steps.empty()) {
        reason = "it holds no command, only comments and checks";
        return false;
    }
    script = std::move(parsed);
    return true;
}
