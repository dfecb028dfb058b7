// The demo units' console and text stream.
#include <gtest/gtest.h>

#include <optional>

#include "demo/DemoConsole.h"
#include "demo/StreamText.h"

namespace {

// Types text into a demo console and checks what comes back. Receive collects characters until a
// carriage return and then returns echo, answer and prompt in one string; a restart or a stream
// rate is not carried out there but kept until TakeRequests fetches it. StreamText is tested by
// itself: it carries its position from one Fill to the next. CountLines counts the CR LF pairs by
// which the listing is measured.
int CountLines(const std::string& text) {
    int lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    return lines;
}

TEST(DemoConsoleTest, AnswersEachLineWithEchoAnswerAndPrompt) {
    DemoConsole console("Demo PBX 1");
    EXPECT_NE(console.Banner().find("Demo PBX 1"), std::string::npos);
    EXPECT_TRUE(console.Banner().ends_with("PBX> "));

    // A reply holds the typed line, CR LF, the answer and a new prompt; an empty line gets just
    // the prompt. "HELP" shows that capitals are accepted.
    const struct {
        std::string typed;
        std::string contains;
    } cases[] = {
        {"echo hi there\r", "echo hi there\r\nhi there\r\nPBX> "},
        {"\r", "\r\nPBX> "},
        {"HELP\r", "status"},
        {"status\r", "Demo PBX 1"},
        {"frob\r", "Unknown command \"frob\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string reply = console.Receive(c.typed);
        EXPECT_NE(reply.find(c.contains), std::string::npos) << reply;
        EXPECT_TRUE(reply.ends_with("PBX> "));
    }
}

TEST(DemoConsoleTest, WaitsForTheCarriageReturnAndTheListingRunsForHundredsOfLines) {
    DemoConsole console("Unit");
    // Without a carriage return there is no reply, not even an echo, but "li" is kept and
    // completes "list" with the next call.
    EXPECT_EQ(console.Receive("li"), "");
    const std::string listing = console.Receive("st\r");
    EXPECT_GT(CountLines(listing), DemoConsole::kListingLines);
}

TEST(DemoConsoleTest, RestartAndStreamAreAskedOfTheUnitOnce) {
    // An empty rate means that no stream was asked for, while 0 is a request in its own right. A
    // number followed by anything else, such as "12x", asks for nothing.
    const struct {
        std::string typed;
        bool restart;
        std::optional<std::uint64_t> rate;
    } cases[] = {
        {"restart\r", true, std::nullopt},
        {"stream 9600\r", false, 9600},
        {"STREAM max\r", false, DemoConsole::kStreamAsFastAsPossible},
        {"stream 0\r", false, 0},
        {"stream fast\r", false, std::nullopt},
        {"stream 12x\r", false, std::nullopt},
        {"status\r", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new console for each case, so that no request is left over from the one before.
        DemoConsole console("Unit");
        console.Receive(c.typed);
        const DemoConsole::Requests requests = console.TakeRequests();
        EXPECT_EQ(requests.restart, c.restart);
        EXPECT_EQ(requests.streamRate, c.rate);
        // Taken once: the next line asks nothing by itself.
        console.Receive("\r");
        const DemoConsole::Requests again = console.TakeRequests();
        EXPECT_FALSE(again.restart);
        EXPECT_FALSE(again.streamRate.has_value());
    }
}

TEST(DemoConsoleTest, StatusLinesStandOnALineOfTheirOwn) {
    DemoConsole console("Unit");
    const std::string line = console.StatusLine();
    EXPECT_TRUE(line.starts_with("\r\n*** "));
    EXPECT_NE(line.find("Unit"), std::string::npos);
    EXPECT_TRUE(line.ends_with("PBX> "));
}

TEST(StreamTextTest, PiecesOfAnySizeJoinIntoTheSameNumberedLines) {
    StreamText whole;
    std::string expected(1000, '\0');
    whole.Fill(expected.data(), 1000);

    StreamText pieces;
    std::string joined;
    // The sizes add up to 1000. The first cuts a line after one byte, the second inside its
    // number's field, and the third ends at byte 72, just behind the first line's CR LF.
    for (std::uint32_t size : {1u, 7u, 64u, 512u, 416u}) {
        std::string piece(size, '\0');
        pieces.Fill(piece.data(), size);
        joined += piece;
    }
    EXPECT_EQ(joined, expected);
    EXPECT_TRUE(expected.starts_with("STREAM 00000001 "));
    EXPECT_NE(expected.find("\r\nSTREAM 00000002 "), std::string::npos);
}

}  // namespace
