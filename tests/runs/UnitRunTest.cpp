// One unit's run of a command file, event by event: which lines go to the writer, which reply
// each check sees, where the unit stops and why, and that no line is ever handed over twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runs/UnitRun.h"

namespace {

using namespace std::chrono_literals;
using Clock = UnitRun::Clock;

// The file every case runs: three commands, the second one checked.
const std::vector<std::string> kFile = {
    "one", "two", "#expect ^OK", "#fail ERR", "three",
};

// Parses a file that has to be valid. EXPECT_TRUE and not ASSERT_TRUE, since the latter returns
// without a value and this function has one to give.
std::shared_ptr<const RunScript> Script(const std::vector<std::string>& file = kFile) {
    auto script = std::make_shared<RunScript>();
    std::string reason;
    EXPECT_TRUE(ParseRunScript(file, *script, reason)) << reason;
    return script;
}

PacingRule Prompt() {
    PacingRule rule;
    rule.prompt = "PBX> ";
    rule.replyTimeout = 1000ms;
    return rule;
}

// Leaves the prompt at its default, so the end of a reply has to come from a check or from the
// 1000 ms.
PacingRule NoPrompt() {
    PacingRule rule;
    rule.replyTimeout = 1000ms;
    return rule;
}

// One course of events and what must come of it. Drive reads only the rules and the events; the
// other fields are compared by the caller, so a test with checks of its own may leave them empty.
struct Case {
    const char* name;
    RunRules rules;
    // W written, N not connected, T writer timed out, G unit gone, B unit back, S stop,
    // R<text> received, +<ms> time passes (OnTime at the new time).
    std::vector<std::string> events;
    // Step numbers from 0, not lines of the file. A step stands here twice when it went to the
    // writer again, as in {0, 1, 1, 2}.
    std::vector<std::size_t> handed;  // steps handed over, in order
    UnitRun::State state;
    // Empty when the run got to its end, also when it ended as failed under keep-going.
    std::optional<std::size_t> stoppedAt;
    std::vector<StepVerdict> failures;
    // Counts lines reported as written, not lines handed over: a refusal leaves it one short of
    // handed.
    std::size_t written;
};

struct Course {
    std::vector<std::size_t> handed;
    UnitRun::State state;
    std::optional<std::size_t> stoppedAt;
    std::vector<StepVerdict> failures;
    std::size_t written;
    bool finished;
};

// Plays the events against a UnitRun on a clock of its own that starts at the epoch and moves only
// with a '+' event, so nothing really waits and a deadline can be hit to the millisecond.
Course Drive(const Case& c, std::shared_ptr<const RunScript> script = Script()) {
    UnitRun run(std::move(script), c.rules);
    Course course;
    Clock::time_point now{};
    // Hands over whatever is due until Next has nothing more. The loop ends because a line with
    // the writer, or a reply still awaited, makes Next return nothing; a line given out twice
    // would show in handed.
    const auto handOver = [&] {
        while (const std::optional<std::size_t> next = run.Next(now)) {
            course.handed.push_back(*next);
            run.OnHandedOver(now);
        }
    };
    handOver();
    for (const std::string& event : c.events) {
        // The first character picks the call and the rest is its text or number. An unknown letter
        // calls nothing.
        switch (event[0]) {
            case 'W':
                run.OnWritten(now);
                break;
            case 'N':
                run.OnNotWritten(SendFailure::NotConnected);
                break;
            case 'T':
                run.OnNotWritten(SendFailure::TimedOut);
                break;
            case 'G':
                run.OnUnitGone();
                break;
            case 'B':
                run.OnUnitBack();
                break;
            case 'S':
                run.Stop();
                break;
            case 'R':
                run.OnReceived(event.substr(1), now);
                break;
            case '+':
                now += std::chrono::milliseconds(std::stoi(event.substr(1)));
                run.OnTime(now);
                break;
        }
        // Asked after each event, as an event may make the next line due: the reply that ends step
        // 0 hands over step 1 at once, so the W that follows reports step 1.
        handOver();
    }
    course.state = run.GetState();
    course.stoppedAt = run.StoppedAt();
    for (const StepFailure& failure : run.Failures()) course.failures.push_back(failure.verdict);
    course.written = run.Written();
    course.finished = run.Finished();
    return course;
}

using State = UnitRun::State;
using V = StepVerdict;

TEST(UnitRunTest, CoursesOfOneUnit) {
    const RunRules byPrompt{Prompt(), false, false};
    const RunRules keepGoing{Prompt(), true, false};
    const RunRules resume{Prompt(), false, true};
    RunRules delayed = byPrompt;
    // Holds the next line back after a reply. Without it step 1 would be with the writer as soon
    // as the prompt came, and the stop could not fall between two lines.
    delayed.pacing.lineDelay = 100ms;
    // Follow the resumed course: step 1 is handed over, refused by N, held while the unit is gone,
    // and handed over again after B. That makes handed {0, 1, 1, 2} and written 3, for the refused
    // try is not counted. With keep-going step 1 fails, step 2 still goes out, and the state is
    // Failed with no stopping place. In the course without a prompt in time, 999 ms still waits
    // and 1 ms more gives NoReply.
    const Case kCases[] = {
        {"every reply passes",
         byPrompt,
         {"W", "Rone\r\nPBX> ", "W", "Rtwo\r\nOK\r\nPBX> ", "W", "R\r\nPBX> "},
         {0, 1, 2},
         State::Passed,
         std::nullopt,
         {},
         3},
        {"the prompt split across blocks still ends the reply",
         byPrompt,
         {"W", "RPB", "RX> ", "W", "ROK\r\nPB", "RX> ", "W", "RPBX> "},
         {0, 1, 2},
         State::Passed,
         std::nullopt,
         {},
         3},
        {"a wrong answer stops the unit there",
         byPrompt,
         {"W", "RPBX> ", "W", "Rtwo\r\nNO\r\nPBX> "},
         {0, 1},
         State::Failed,
         1,
         {V::ExpectMissing},
         2},
        {"a #fail match stops it though #expect matched",
         byPrompt,
         {"W", "RPBX> ", "W", "ROK\r\nERR 3\r\nPBX> "},
         {0, 1},
         State::Failed,
         1,
         {V::FailMatched},
         2},
        {"with keep-going the unit goes on and fails at the end",
         keepGoing,
         {"W", "RPBX> ", "W", "RNO\r\nPBX> ", "W", "RPBX> "},
         {0, 1, 2},
         State::Failed,
         std::nullopt,
         {V::ExpectMissing},
         3},
        {"output before the line is sent is no part of its reply",
         byPrompt,
         {"W", "ROK\r\nPBX> ", "W", "RPBX> "},
         {0, 1},
         State::Failed,
         1,
         {V::ExpectMissing},
         2},
        {"no prompt in time",
         byPrompt,
         {"W", "RPBX> ", "W", "ROK\r\n", "+999", "+1"},
         {0, 1},
         State::Failed,
         1,
         {V::NoReply},
         2},
        {"the time-out counts from the hand-over, also while the writer is slow",
         byPrompt,
         {"+1500", "W"},
         {0},
         State::Failed,
         0,
         {V::NoReply},
         1},
        {"unplugged while a reply is awaited: disconnected there",
         byPrompt,
         {"W", "RPBX> ", "W", "G", "B"},
         {0, 1},
         State::Disconnected,
         1,
         {},
         2},
        {"a line not written to a gone unit is not sent again",
         byPrompt,
         {"W", "RPBX> ", "N", "B"},
         {0, 1},
         State::Disconnected,
         1,
         {},
         1},
        {"with resume a line not written goes again once the unit is back",
         resume,
         {"W", "RPBX> ", "N", "G", "+5000", "B", "W", "ROK\r\nPBX> ", "W", "RPBX> "},
         {0, 1, 1, 2},
         State::Passed,
         std::nullopt,
         {},
         3},
        {"with resume a checked reply cut by the unplug fails",
         resume,
         {"W", "RPBX> ", "W", "ROK", "G", "B"},
         {0, 1},
         State::Failed,
         1,
         {V::ReplyCut},
         2},
        {"with resume an unchecked reply cut by the unplug is not awaited",
         resume,
         {"W", "G", "B", "W", "ROK\r\nPBX> ", "W", "RPBX> "},
         {0, 1, 2},
         State::Passed,
         std::nullopt,
         {},
         3},
        {"the writer's own failure",
         byPrompt,
         {"W", "RPBX> ", "T"},
         {0, 1},
         State::NotTaken,
         1,
         {},
         1},
        {"stop between lines: at once",
         delayed,
         {"W", "RPBX> ", "S", "+1000"},
         {0},
         State::Stopped,
         1,
         {},
         1},
        {"stop while a reply is awaited: at once, its checks not counted",
         byPrompt,
         {"W", "RPBX> ", "W", "S", "RNO\r\nPBX> "},
         {0, 1},
         State::Stopped,
         1,
         {},
         2},
        {"stop while the writer has a line: once it is written",
         byPrompt,
         {"W", "RPBX> ", "S", "W", "RPBX> "},
         {0, 1},
         State::Stopped,
         1,
         {},
         2},
        {"stop while the writer has a line it then refuses",
         byPrompt,
         {"W", "RPBX> ", "S", "N", "B"},
         {0, 1},
         State::Stopped,
         1,
         {},
         1},
    };
    for (const Case& c : kCases) {
        const Course course = Drive(c);
        EXPECT_EQ(course.handed, c.handed) << c.name;
        EXPECT_EQ(course.state, c.state) << c.name;
        EXPECT_EQ(course.failures, c.failures) << c.name;
        EXPECT_EQ(course.written, c.written) << c.name;
        EXPECT_EQ(course.stoppedAt, c.stoppedAt) << c.name;
        EXPECT_TRUE(course.finished) << c.name;
    }
}

TEST(UnitRunTest, WithoutAPromptAReplyIsWhatComesUntilItsTimeOut) {
    const RunRules noPrompt{NoPrompt(), false, false};
    // #expect alone: passes as soon as it matches.
    const std::vector<std::string> expectOnly = {"one", "two", "#expect ^OK", "three"};
    // Step 0 has no checks, so without a prompt it is not awaited and its W alone hands over step
    // 1. The match is split across two blocks, "O" and "K", and is found only when they are
    // joined; no time passes, so step 2 does not wait for the 1000 ms.
    Course course = Drive({"", noPrompt, {"W", "W", "Rtwo\r\nO", "RK\r\n", "W"}, {}, {}, {}, {}, 0},
                          Script(expectOnly));
    EXPECT_EQ(course.handed, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(course.state, State::Passed);

    // A #fail as well: the reply is gathered until its time-out, then checked.
    const std::vector<std::string> file = {"show", "#expect ^OK", "#fail ERR", "next"};
    // One millisecond before the time-out #expect has matched, but an ERR could still come, so the
    // next line stays back.
    course = Drive({"", noPrompt, {"W", "ROK\r\n", "+999"}, {}, {}, {}, {}, 0}, Script(file));
    EXPECT_EQ(course.handed, (std::vector<std::size_t>{0}));
    EXPECT_EQ(course.state, State::Running);
    course = Drive({"", noPrompt, {"W", "ROK\r\n", "+1000", "W"}, {}, {}, {}, {}, 0}, Script(file));
    EXPECT_EQ(course.handed, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(course.state, State::Passed);
    // ... and a #fail that matches ends it at once.
    course = Drive({"", noPrompt, {"W", "ROK\r\nERR\r\n"}, {}, {}, {}, {}, 0}, Script(file));
    EXPECT_EQ(course.state, State::Failed);
    EXPECT_EQ(course.failures, (std::vector<StepVerdict>{V::FailMatched}));
    // Nothing matching until the time-out.
    course = Drive({"", noPrompt, {"W", "Rbusy\r\n", "+1000"}, {}, {}, {}, {}, 0}, Script(file));
    EXPECT_EQ(course.failures, (std::vector<StepVerdict>{V::ExpectMissing}));
}

TEST(UnitRunTest, ATimeOutOfItsOwnForOneLine) {
    const std::vector<std::string> file = {"slow", "#timeout 5", "quick"};
    const RunRules byPrompt{Prompt(), false, false};
    // 4000 ms is past the rule's 1000 but within the line's own 5 seconds, so step 0 passes. Step
    // 1 falls back to the rule and fails after 1000.
    Course course = Drive({"", byPrompt, {"W", "+4000", "RPBX> ", "W", "+1000"}, {}, {}, {}, {}, 0},
                          Script(file));
    EXPECT_EQ(course.handed, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(course.failures, (std::vector<StepVerdict>{V::NoReply}));
    EXPECT_EQ(course.stoppedAt, 1u);
}

TEST(UnitRunTest, TheReplyCheckedIsWhatCameAndIsBounded) {
    const std::vector<std::string> file = {"show", "#expect ^END$"};
    RunRules rules{Prompt(), false, false};
    UnitRun run(Script(file), rules);
    Clock::time_point now{};
    ASSERT_EQ(run.Next(now), 0u);
    run.OnHandedOver(now);
    run.OnWritten(now);
    const std::string block(64 * 1024, 'x');
    // Sends twice the limit, so the kept reply is full long before the end comes.
    for (std::size_t sent = 0; sent < 2 * UnitRun::kReplyLimit; sent += block.size()) {
        run.OnReceived(block, now);
    }
    // The prompt must still be found behind the part that is dropped: no time passes in this test,
    // so nothing else could end the reply.
    run.OnReceived("\r\nEND\r\nPBX> ", now);
    ASSERT_EQ(run.GetState(), State::Failed);
    ASSERT_EQ(run.Failures().size(), 1u);
    // The END came after the first MiB: the check saw only what was kept.
    EXPECT_EQ(run.Failures()[0].reply.size(), UnitRun::kReplyLimit);
    EXPECT_EQ(run.Failures()[0].pattern, "^END$");
}

TEST(UnitRunTest, DeadlinesSayWhenToLookAgain) {
    RunRules rules{Prompt(), false, false};
    rules.pacing.lineDelay = 200ms;
    UnitRun run(Script(), rules);
    Clock::time_point now{};
    ASSERT_EQ(run.Next(now), 0u);
    run.OnHandedOver(now);
    EXPECT_EQ(run.NextDeadline(), std::nullopt);  // with the writer: its report comes first
    run.OnWritten(now);
    EXPECT_EQ(run.NextDeadline(), now + 1000ms);
    // The reply ends at 10 ms and the 200 ms delay counts from there, not from the hand-over,
    // which gives 210.
    run.OnReceived("PBX> ", now + 10ms);
    EXPECT_EQ(run.NextDeadline(), now + 210ms);
    EXPECT_EQ(run.Next(now + 209ms), std::nullopt);
    EXPECT_EQ(run.Next(now + 210ms), 1u);
}

}  // namespace
