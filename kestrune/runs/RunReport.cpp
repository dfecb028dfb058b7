/*
 * Turns unit runs into results and prints these as a table, JSON or JUnit XML. ResultOf condenses
 * a run into a UnitRunResult, NotReached makes one for a unit without a run, and the three writers
 * work from those results alone. The wording comes from ResultText and FailureText in each format,
 * so a change there shows in all three. A reply shown in a message passes through two steps:
 * Quoted makes the unit's bytes visible as UTF-8, and JsonString or XmlText then escapes the
 * message for its format.
 */
#include "runs/RunReport.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::size_t kShownReply = 60;     // of what came instead, in a table line
constexpr std::size_t kReportReply = 4096;  // in the JSON and XML reports

// Each byte is the code point of the same number, so bytes from 0x80 up take two: 0xE9 becomes
// 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// Reads the sequence length from the lead byte's top bits and wants 10 as the top bits of each
// byte after it. C3 A9 passes; a lone E9 announces three bytes, runs past the end and fails. Empty
// input is valid.
bool ValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) return false;
        }
        i += length;
    }
    return true;
}

// Names and patterns come from the user's command line and file, in the system's UTF-8; a unit's
// bytes are Latin-1.
enum class Bytes { Unit, User };

// User text that fails the UTF-8 check is read as Latin-1 too, so a stray byte still comes out as
// a character. Unit bytes are converted even when they happen to form UTF-8: C3 A9 from a unit
// becomes two characters.
std::string AsUtf8(std::string_view bytes, Bytes kind) {
    if (kind == Bytes::User && ValidUtf8(bytes)) return std::string(bytes);
    return Latin1ToUtf8(bytes);
}

// One line that shows every byte: control codes as C escapes, the rest as Latin-1 text.
std::string Quoted(std::string_view bytes, std::size_t limit) {
    std::string text = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (byte) {
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\t':
                text += "\\t";
                break;
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
                    text += escape;
                } else {
                    text += Latin1ToUtf8(std::string_view(&bytes[i], 1));
                }
        }
    }
    // `limit` counts bytes of input, not of text: 60 bytes under a limit of 60 close with a plain
    // quote, while 61 show the first 60 and dots after the quote.
    text += bytes.size() > limit ? "\"..." : "\"";
    return text;
}

// Conversion comes before escaping, so the tests see UTF-8, in which the bytes of a longer
// sequence are 0x80 or more and never pass for a quote, a backslash or a control code.
std::string JsonString(std::string_view bytes, Bytes kind = Bytes::User) {
    std::string text = "\"";
    for (const char c : AsUtf8(bytes, kind)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text.push_back('\\');
            text.push_back(c);
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            text += escape;
        } else {
            text.push_back(c);
        }
    }
    return text + "\"";
}

// XML 1.0 has no way to write most control codes, even as references: they are shown as \xNN.
std::string XmlText(std::string_view bytes, Bytes kind = Bytes::User) {
    std::string text;
    for (const char c : AsUtf8(bytes, kind)) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                text += "&amp;";
                break;
            case '<':
                text += "&lt;";
                break;
            case '>':
                text += "&gt;";
                break;
            case '"':
                text += "&quot;";
                break;
            case '\'':
                text += "&apos;";
                break;
            default:
                // Tab, LF and CR are the control codes below 0x20 that XML 1.0 allows, so they go
                // through unchanged.
                if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
                    text += escape;
                } else {
                    text.push_back(c);
                }
        }
    }
    return text;
}

const char* OutcomeWord(UnitRunResult::Outcome outcome) {
    switch (outcome) {
        case UnitRunResult::Outcome::Passed:
            return "passed";
        case UnitRunResult::Outcome::Failed:
            return "failed";
        case UnitRunResult::Outcome::NotReached:
            return "not reached";
        case UnitRunResult::Outcome::Disconnected:
            return "disconnected";
        case UnitRunResult::Outcome::NotTaken:
            return "not taken";
        case UnitRunResult::Outcome::Stopped:
            return "stopped";
    }
    return "failed";
}

const char* NotTakenWords(SendFailure failure) {
    switch (failure) {
        case SendFailure::NotConnected:
            return "the unit was not connected";
        case SendFailure::TimedOut:
            return "the unit did not take the line in time";
        case SendFailure::Stalled:
            return "the unit stalled the line";
        case SendFailure::Failed:
            return "the line could not be written";
    }
    return "the line could not be written";
}

std::string FailureText(const UnitRunResult::Failure& failure, std::size_t replyLimit) {
    const std::string came = Quoted(failure.reply, replyLimit);
    switch (failure.verdict) {
        case StepVerdict::ExpectMissing:
            return "expected /" + failure.pattern + "/, came " + came;
        case StepVerdict::FailMatched:
            return "matched #fail /" + failure.pattern + "/: " + came;
        case StepVerdict::NoReply:
            return "no reply in time, came " + came;
        case StepVerdict::ReplyCut:
            return "the unit went away before its reply was complete, came " + came;
        case StepVerdict::TooComplex:
            return "the pattern /" + failure.pattern + "/ took too long to search the reply";
        case StepVerdict::Passed:
            break;
    }
    return "failed";
}

// Three decimals keep every millisecond: 1500 gives 1.500.
std::string Seconds(std::chrono::milliseconds took) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(took.count()) / 1000.0);
    return text;
}

}  // namespace

// Removes the line from the front of the reply when the unit has sent it back. It must be followed
// by CR, LF or CR LF, or be the whole reply: for `ver`, a reply of `ver`, CR LF and `OK` becomes
// `OK`, while `version 2` is left alone. An empty line would match the start of any reply and is
// excluded, which keeps a leading line break.
std::string WithoutEcho(std::string reply, const std::string& line) {
    if (!line.empty() && reply.starts_with(line)) {
        std::size_t end = line.size();
        if (end < reply.size() && reply[end] == '\r') ++end;
        if (end < reply.size() && reply[end] == '\n') ++end;
        if (end > line.size() || end == reply.size()) reply.erase(0, end);
    }
    return reply;
}

// A run refers to steps by index and a result by file line, so the indexes are looked up in the
// script here. Each failure also gets its reply without the echo of the line its step sent.
UnitRunResult ResultOf(std::string unit, const UnitRun& run, std::chrono::milliseconds took) {
    UnitRunResult result;
    result.unit = std::move(unit);
    result.linesWritten = run.Written();
    result.lines = run.Total();
    result.took = took;
    const std::vector<RunStep>& steps = run.Script().steps;
    for (const StepFailure& failure : run.Failures()) {
        result.failures.push_back({steps[failure.step].fileLine, failure.verdict, failure.pattern,
                                   WithoutEcho(failure.reply, steps[failure.step].line)});
    }
    const std::size_t at = run.StoppedAt().value_or(run.Current());
    result.fileLine = at < steps.size() ? steps[at].fileLine : 0;
    switch (run.GetState()) {
        case UnitRun::State::Passed:
            result.outcome = UnitRunResult::Outcome::Passed;
            break;
        case UnitRun::State::Running:  // a run ends only when every unit has settled
        case UnitRun::State::Stopped:
            result.outcome = UnitRunResult::Outcome::Stopped;
            break;
        case UnitRun::State::Failed:
            result.outcome = UnitRunResult::Outcome::Failed;
            // The first failure's line replaces the step worked out above, so that the line
            // ResultText prints belongs to the failure it prints beside it.
            result.fileLine =
                result.failures.empty() ? result.fileLine : result.failures[0].fileLine;
            break;
        case UnitRun::State::Disconnected:
            result.outcome = UnitRunResult::Outcome::Disconnected;
            break;
        case UnitRun::State::NotTaken:
            result.outcome = UnitRunResult::Outcome::NotTaken;
            result.notTaken = run.Failure();
            break;
    }
    return result;
}

// The outcome keeps the default of UnitRunResult, which must be NotReached for ResultText to print
// `why`.
UnitRunResult NotReached(std::string unit, std::string why, std::size_t lines) {
    UnitRunResult result;
    result.unit = std::move(unit);
    result.why = std::move(why);
    result.lines = lines;
    return result;
}

// An empty list counts as all passed, as std::all_of is true for no elements.
bool AllPassed(const std::vector<UnitRunResult>& results) {
    return std::all_of(results.begin(), results.end(), [](const UnitRunResult& result) {
        return result.outcome == UnitRunResult::Outcome::Passed;
    });
}

// Spells out only the first failure, with at most kShownReply bytes of its reply, and counts the
// others: three failures end in "(and 2 more)".
std::string ResultText(const UnitRunResult& result) {
    const std::string at = " at line " + std::to_string(result.fileLine);
    switch (result.outcome) {
        case UnitRunResult::Outcome::Passed:
            return "passed";
        case UnitRunResult::Outcome::Failed: {
            std::string text = "failed" + at;
            if (!result.failures.empty())
                text += ": " + FailureText(result.failures[0], kShownReply);
            if (result.failures.size() > 1) {
                text += " (and " + std::to_string(result.failures.size() - 1) + " more)";
            }
            return text;
        }
        case UnitRunResult::Outcome::NotReached:
            return "not reached: " + result.why;
        case UnitRunResult::Outcome::Disconnected:
            return "disconnected" + at;
        case UnitRunResult::Outcome::NotTaken:
            return "not taken" + at + ": " + NotTakenWords(result.notTaken);
        case UnitRunResult::Outcome::Stopped:
            return "stopped" + at;
    }
    return "failed";
}

std::string ResultTable(const std::vector<UnitRunResult>& results) {
    // At least 4 and no less than the longest name, so the subtraction below cannot wrap. With
    // names of 1 and 6 bytes the width is 6, and the short one is followed by 7 spaces.
    std::size_t width = 4;
    for (const UnitRunResult& result : results) width = std::max(width, result.unit.size());
    std::string table;
    std::size_t passed = 0;
    for (const UnitRunResult& result : results) {
        table += result.unit + std::string(width - result.unit.size() + 2, ' ') +
                 ResultText(result) + "\n";
        if (result.outcome == UnitRunResult::Outcome::Passed) ++passed;
    }
    table += std::to_string(passed) + " of " + std::to_string(results.size()) + " units passed\n";
    return table;
}

std::string ResultJson(const std::vector<UnitRunResult>& results) {
    std::string json = "{\"units\": [";
    std::size_t passed = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const UnitRunResult& result = results[i];
        if (result.outcome == UnitRunResult::Outcome::Passed) ++passed;
        json += i == 0 ? "\n" : ",\n";
        // ResultText goes in as User text, since Quoted has already made the reply UTF-8; as Unit
        // it would be converted twice.
        json += "  {\"unit\": " + JsonString(result.unit) +
                ", \"result\": " + JsonString(OutcomeWord(result.outcome)) +
                ", \"text\": " + JsonString(ResultText(result)) +
                ", \"linesWritten\": " + std::to_string(result.linesWritten) +
                ", \"lines\": " + std::to_string(result.lines) +
                ", \"seconds\": " + Seconds(result.took);
        // A passed unit has no line to point at, nor has one that was not reached, so readers of
        // the JSON must expect the key to be absent.
        if (result.outcome != UnitRunResult::Outcome::Passed &&
            result.outcome != UnitRunResult::Outcome::NotReached) {
            json += ", \"line\": " + std::to_string(result.fileLine);
        }
        json += ", \"failures\": [";
        for (std::size_t f = 0; f < result.failures.size(); ++f) {
            const UnitRunResult::Failure& failure = result.failures[f];
            json += (f == 0 ? "" : ", ");
            // `text` shows up to 60 bytes of the reply with visible escapes, `reply` up to 4096 as
            // JSON characters. The cut is made before the conversion, on single Latin-1 bytes, so
            // it cannot split a character.
            json +=
                "{\"line\": " + std::to_string(failure.fileLine) +
                ", \"text\": " + JsonString(FailureText(failure, kShownReply)) +
                ", \"pattern\": " + JsonString(failure.pattern) + ", \"reply\": " +
                JsonString(std::string_view(failure.reply).substr(0, kReportReply), Bytes::Unit) +
                "}";
        }
        json += "]}";
    }
    json += "\n], \"passed\": " + std::to_string(passed) +
            ", \"units_total\": " + std::to_string(results.size()) + "}\n";
    return json;
}

std::string ResultJUnit(const std::vector<UnitRunResult>& results) {
    std::size_t failures = 0;
    std::size_t errors = 0;
    std::chrono::milliseconds took{0};
    for (const UnitRunResult& result : results) {
        if (result.outcome == UnitRunResult::Outcome::Failed) ++failures;
        // JUnit tells a failed check from a test that could not be carried out, so the other
        // outcomes count as errors. The switch below has to make the same split, or the totals
        // disagree with the elements.
        if (result.outcome != UnitRunResult::Outcome::Failed &&
            result.outcome != UnitRunResult::Outcome::Passed) {
            ++errors;
        }
        // The suite's time is the longest unit's, not the sum: 2 s and 5 s give 5.000.
        took = std::max(took, result.took);
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuite name=\"kestrune-term run\" tests=\"" + std::to_string(results.size()) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
           "\" time=\"" + Seconds(took) + "\">\n";
    for (const UnitRunResult& result : results) {
        xml += "  <testcase classname=\"kestrune.run\" name=\"" + XmlText(result.unit) +
               "\" time=\"" + Seconds(result.took) + "\">";
        switch (result.outcome) {
            case UnitRunResult::Outcome::Passed:
                break;
            case UnitRunResult::Outcome::Failed: {
                // The body lists all the failures with up to kReportReply bytes of each reply,
                // while the message attribute has only the short text of the first.
                std::string body;
                for (const UnitRunResult::Failure& failure : result.failures) {
                    body += "line " + std::to_string(failure.fileLine) + ": " +
                            FailureText(failure, kReportReply) + "\n";
                }
                xml += "\n    <failure message=\"" + XmlText(ResultText(result)) + "\">" +
                       XmlText(body) + "</failure>\n  ";
                break;
            }
            default:
                xml += "\n    <error message=\"" + XmlText(ResultText(result)) + "\"/>\n  ";
        }
        xml += "</testcase>\n";
    }
    xml += "</testsuite>\n";
    return xml;
}
