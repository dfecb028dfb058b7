// The course of one paced send, event by event: which lines are handed to the unit's writer and
// when, where it stops and why, and how it goes on after the unit was pulled out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pacing/PacedSend.h"

namespace {

using namespace std::chrono_literals;
using Clock = PacedSend::Clock;

// One event of a script: W written, N not connected, T timed out, S stalled, G unit gone,
// B unit back, C cancel, R<text> received, +<ms> time passes.
struct Script {
    const char* name;
    PacingRule rule;
    std::vector<std::string> events;
    std::vector<std::size_t> handed;  // the line handed over after each hand-over, in order
    PacedSend::Outcome outcome;
    // Index of the line the send stopped at, set in the table for NoReply and NotTaken; empty for
    // the other outcomes, cancelling included.
    std::optional<std::size_t> stoppedAt;
};

struct Course {
    std::vector<std::size_t> handed;
    PacedSend::Outcome outcome;
    std::optional<std::size_t> stoppedAt;
};

Course RunScript(const Script& script, std::size_t lineCount) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < lineCount; ++i) lines.push_back("line " + std::to_string(i));
    PacedSend send(lines, script.rule);
    Course course;
    // Script time starts at the clock's zero and moves only with a + event, so no case depends on
    // real time.
    Clock::time_point now{};
    const auto handOver = [&] {
        while (const std::optional<std::size_t> next = send.Next(now)) {
            course.handed.push_back(*next);
            send.OnHandedOver(now);
        }
    };
    handOver();
    for (const std::string& event : script.events) {
        switch (event[0]) {
            case 'W':
                send.OnWritten();
                break;
            case 'N':
                // Unlike the time-out and the stall below, this does not end the send: the same
                // line is handed over again once the unit is back.
                send.OnNotWritten(SendFailure::NotConnected);
                break;
            case 'T':
                send.OnNotWritten(SendFailure::TimedOut);
                break;
            case 'S':
                send.OnNotWritten(SendFailure::Stalled);
                break;
            case 'G':
                send.OnUnitGone();
                break;
            case 'B':
                send.OnUnitBack();
                break;
            case 'C':
                send.Cancel();
                break;
            case 'R':
                send.OnReceived(std::string_view(event).substr(1));
                break;
            case '+':
                now += std::chrono::milliseconds(std::stoi(event.substr(1)));
                send.OnTime(now);
                break;
            default:
                // Does not end the run, so a mistyped event is reported along with whatever course
                // results.
                ADD_FAILURE() << "unknown event " << event;
        }
        handOver();
    }
    course.outcome = send.GetOutcome();
    course.stoppedAt = send.StoppedAt();
    return course;
}

using O = PacedSend::Outcome;
const PacingRule kUnpaced{};
// Waits for the line to come back, for up to 1000 ms.
const PacingRule kEcho{0ms, std::nullopt, true, 1000ms};
// Waits for this text, trailing blank included; it may arrive in pieces, as PBX and then the rest
// do in the table.
const PacingRule kPrompt{0ms, std::string("PBX> "), false, 1000ms};
// Here the 100 ms are the whole wait: when they pass the send goes on, and no reply is missed.
const PacingRule kDelay{100ms, std::nullopt, false, 1000ms};

TEST(PacedSendTest, Courses) {
    const Script scripts[] = {
        {"unpaced: one line at a time, each after the last was written",
         kUnpaced,
         {"W", "W", "W"},
         {0, 1, 2},
         O::Done,
         {}},
        {"echo: the next line only after the echo",
         kEcho,
         {"W", "Rli", "Rne 0\r\n", "W", "Rline 1\r\n", "W", "Rline 2\r\n"},
         {0, 1, 2},
         O::Done,
         {}},
        {"echo before the written report",
         kEcho,
         {"Rline 0\r\n", "W", "W", "Rline 1\r\n", "Rline 2\r\n", "W"},
         {0, 1, 2},
         O::Done,
         {}},
        {"the wrong echo does not count", kEcho, {"W", "Rline 1\r\n", "+999"}, {0}, O::Running, {}},
        // The rest of the last reply names the next line: that is no echo of it, so neither the
        // line after it nor the end of the send comes early.
        {"the last reply naming the line is no echo",
         kEcho,
         {"W", "Rline 0\r\n", "W", "Rsee line 1 and line 2 ", "Rbelow\r\n", "W", "+999"},
         {0, 1},
         O::Running,
         {}},
        {"the last line's echo ends the send",
         kEcho,
         {"W", "Rline 0\r\n", "W", "Rline 1\r\nline 2 is next\r\n", "W", "Rline 2", "W", "R\r\n"},
         {0, 1, 2},
         O::Done,
         {}},
        {"no echo in time: stops naming the line",
         kEcho,
         {"W", "Rline 0\r\n", "W", "+500", "+500"},
         {0, 1},
         O::NoReply,
         1},
        {"prompt: a unit that stops prompting",
         kPrompt,
         {"W", "Rok\r\nPBX> ", "W", "RPBX", "R> ", "W", "+1000"},
         {0, 1, 2},
         O::NoReply,
         2},
        {"delay after each line",
         kDelay,
         {"W", "+99", "+1", "W", "+100", "W", "+99", "+1"},
         {0, 1, 2},
         O::Done,
         {}},
        // What the unit says to the last line (its echo) comes before "Sent N lines.".
        {"the delay after the last line comes before the end",
         kDelay,
         {"W", "+100", "W", "+100", "W", "+99"},
         {0, 1, 2},
         O::Running,
         {}},
        {"pulled out in the delay after the last line: nothing more to wait for",
         kDelay,
         {"W", "+100", "W", "+100", "W", "G"},
         {0, 1, 2},
         O::Done,
         {}},
        {"cancelled in the delay after the last line",
         kDelay,
         {"W", "+100", "W", "+100", "W", "C"},
         {0, 1, 2},
         O::Cancelled,
         {}},
        {"a line not taken stops the send at it",
         kUnpaced,
         {"W", "T", "W"},
         {0, 1},
         O::NotTaken,
         1},
        {"a stalled line too", kEcho, {"S"}, {0}, O::NotTaken, 0},
        {"cancel", kUnpaced, {"W", "C", "W"}, {0, 1}, O::Cancelled, {}},
        {"pulled out while a line is in flight: it goes again when the unit is back",
         kUnpaced,
         {"W", "G", "N", "B", "W", "W"},
         {0, 1, 1, 2},
         O::Done,
         {}},
        {"the report comes before the state change",
         kUnpaced,
         {"N", "G", "B", "W", "W", "W"},
         {0, 0, 1, 2},
         O::Done,
         {}},
        {"pulled out after the line was written: the next one goes when it is back",
         kEcho,
         {"W", "G", "+5000", "W", "B", "W", "Rline 1\r\n", "W", "Rline 2\r\n"},
         {0, 1, 2},
         O::Done,
         {}},
        {"cancel while the unit is away",
         kUnpaced,
         {"W", "G", "N", "C", "B"},
         {0, 1},
         O::Cancelled,
         {}},
    };
    for (const Script& script : scripts) {
        const Course course = RunScript(script, 3);
        EXPECT_EQ(course.handed, script.handed) << script.name;
        EXPECT_EQ(course.outcome, script.outcome) << script.name;
        EXPECT_EQ(course.stoppedAt, script.stoppedAt) << script.name;
    }
}

TEST(PacedSendTest, ProgressAndDeadlines) {
    PacedSend send({"a", "b"}, kEcho);
    const Clock::time_point start{};
    EXPECT_EQ(send.Current(), 0u);
    ASSERT_EQ(send.Next(start), 0u);
    send.OnHandedOver(start);
    EXPECT_EQ(send.Written(), 0u);
    // The limit already runs before the line is reported written.
    EXPECT_EQ(send.NextDeadline(), start + 1000ms);
    send.OnWritten();
    EXPECT_EQ(send.Written(), 1u);
    EXPECT_EQ(send.Current(), 0u) << "the echo of the first line is still awaited";
    send.OnUnitGone();
    EXPECT_FALSE(send.NextDeadline().has_value()) << "a time-out ran while the unit was away";
    send.OnUnitBack();
    // The first line was written before the unit went, so it is not sent again and its missing
    // echo is given up.
    EXPECT_EQ(send.Current(), 1u);
    EXPECT_EQ(send.Next(start), 1u);

    PacedSend none({}, kUnpaced);
    // With no lines the send is done from the start, before any event.
    EXPECT_EQ(none.GetOutcome(), O::Done);
    PacedSend noneDelayed({}, kDelay);
    // A delay follows a line, so without lines there is none to wait out.
    EXPECT_EQ(noneDelayed.GetOutcome(), O::Done);

    // The delay after the last line is a deadline of its own: the send ends when it has passed.
    PacedSend delayed({"a"}, kDelay);
    ASSERT_EQ(delayed.Next(start), 0u);
    delayed.OnHandedOver(start);
    delayed.OnWritten();
    EXPECT_EQ(delayed.GetOutcome(), O::Running);
    // The delay sets the deadline, not the rule's 1000 ms time-out.
    EXPECT_EQ(delayed.NextDeadline(), start + 100ms);
    EXPECT_EQ(delayed.Current(), 0u);
    // Reaching the deadline exactly is enough.
    delayed.OnTime(start + 100ms);
    EXPECT_EQ(delayed.GetOutcome(), O::Done);
    EXPECT_FALSE(delayed.NextDeadline().has_value());
}

}  // namespace
