// The account of the lines sent: each report of the writer is about the oldest open line, so
// the lines not written are known by their text and the counts are exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/LineLedger.h"

namespace {

using Source = LineLedger::Source;

// One report per line, in the order queued: true written, false not written.
struct ReportCase {
    const char* what;
    std::vector<std::string> sent;
    std::vector<bool> reports;
    std::vector<std::string> notWritten;
};

TEST(LineLedgerTest, EachReportSettlesTheOldestOpenLine) {
    const ReportCase cases[] = {
        {"all written", {"a\r", "b\r"}, {true, true}, {}},
        {"the last two not written", {"a\r", "b\r", "c\r"}, {true, false, false}, {"b\r", "c\r"}},
        {"one in the middle", {"a\r", "b\r", "c\r"}, {true, false, true}, {"b\r"}},
        {"still open", {"a\r", "b\r", "c\r"}, {false}, {"a\r"}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        LineLedger ledger;
        for (const std::string& line : c.sent) ledger.Queued(Source::Typed, line);
        std::vector<std::string> notWritten;
        std::size_t written = 0;
        for (const bool wasWritten : c.reports) {
            const LineLedger::Report report = wasWritten ? ledger.Written() : ledger.NotWritten();
            ASSERT_TRUE(report.open);
            ASSERT_TRUE(report.remembered);
            if (wasWritten) {
                ++written;
            } else {
                notWritten.push_back(report.line);
            }
        }
        EXPECT_EQ(notWritten, c.notWritten);
        EXPECT_EQ(ledger.LinesWritten(), written);
        EXPECT_EQ(ledger.LinesNotWritten(), c.reports.size() - written);
        EXPECT_EQ(ledger.Open(), c.sent.size() - c.reports.size());
    }
}

TEST(LineLedgerTest, TheSourceOfEachLineComesBackWithItsReport) {
    LineLedger ledger;
    ledger.Queued(Source::Typed, "t\r");
    ledger.Queued(Source::Paced, "p1\r");
    ledger.Queued(Source::Paced, "p2\r");
    EXPECT_EQ(ledger.Written().source, Source::Typed);
    EXPECT_EQ(ledger.NotWritten().source, Source::Paced);
    EXPECT_EQ(ledger.Written().source, Source::Paced);
    // A report that no line was queued for is counted and says so.
    const LineLedger::Report stray = ledger.Written();
    EXPECT_FALSE(stray.open);
    EXPECT_EQ(ledger.LinesWritten(), 3u);
}

TEST(LineLedgerTest, BeyondTheRememberedLinesTheOldestAreCountedWithoutTheirText) {
    LineLedger ledger;
    const std::size_t total = LineLedger::kRemembered + 2;
    for (std::size_t i = 0; i < total; ++i) ledger.Queued(Source::Typed, std::to_string(i) + "\r");
    for (int i = 0; i < 2; ++i) {
        const LineLedger::Report forgotten = ledger.NotWritten();
        EXPECT_TRUE(forgotten.open);
        EXPECT_FALSE(forgotten.remembered);
    }
    const LineLedger::Report kept = ledger.NotWritten();
    EXPECT_TRUE(kept.remembered);
    EXPECT_EQ(kept.line, "2\r");
    EXPECT_EQ(ledger.Open(), total - 3);
}

}  // namespace
