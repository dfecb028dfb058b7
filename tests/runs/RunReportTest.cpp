// The report of a run: one line per unit for the console, and the JSON and JUnit XML files that
// CI systems read, checked by Python's own parsers (json, xml.etree), not by string compares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runs/RunReport.h"

namespace {

using namespace std::chrono_literals;

std::shared_ptr<const RunScript> Script() {
    auto script = std::make_shared<RunScript>();
    std::string reason;
    EXPECT_TRUE(
        ParseRunScript({"one", "two", "# a comment", "show", "#expect ^OK"}, *script, reason));
    return script;
}

// A run driven to its end: every reply the prompt, the last one `lastReply` before it.
UnitRunResult Finished(const std::string& unit, const std::string& lastReply, bool unplug = false) {
    RunRules rules;
    rules.pacing.prompt = "PBX> ";
    UnitRun run(Script(), rules);
    UnitRun::Clock::time_point now{};
    // One round for each line sent, in the order a real run reports it: handed over, written,
    // answered. The time stands still, so no result depends on the clock.
    for (std::size_t step = 0; step < 3; ++step) {
        if (!run.Next(now)) break;
        run.OnHandedOver(now);
        if (unplug && step == 1) {
            run.OnNotWritten(SendFailure::NotConnected);
            break;
        }
        run.OnWritten(now);
        // Only the last reply starts with the echo of its command, so the tests can see that the
        // echo is left out of the reported reply.
        run.OnReceived(step == 2 ? "show\r\n" + lastReply + "PBX> " : "PBX> ", now);
    }
    // A fixed duration, which the files must show as 1.25 in JSON and "1.250" in JUnit.
    return ResultOf(unit, run, 1250ms);
}

// One unit for each outcome: passed, failed, disconnected, not reached. The second has what the
// formats must escape: quotes and markup in its name, and in its reply a control byte and 0xE9,
// which is not valid UTF-8 alone and is expected back as the two bytes C3 A9.
std::vector<UnitRunResult> Results() {
    return {
        Finished("Office 1", "OK\r\n"),
        Finished("Office \"2\" <b>&</b>", "ERR 12\r\n\x01\xe9t\xe9\r\n"),
        Finished("Office 3 @ hq", "", true),
        NotReached("Office 4", "no unit of that name", 3),
    };
}

TEST(RunReportTest, OneLinePerUnitNamesWhatCameInstead) {
    const std::vector<UnitRunResult> results = Results();
    EXPECT_EQ(ResultText(results[0]), "passed");
    // The line in the file (5), the check, and the reply less the echo, every byte visible.
    EXPECT_EQ(
        ResultText(results[1]),
        "failed at line 4: expected /^OK/, came \"ERR 12\\r\\n\\x01\xc3\xa9t\xc3\xa9\\r\\n\"");
    EXPECT_EQ(ResultText(results[2]), "disconnected at line 2");
    EXPECT_EQ(ResultText(results[3]), "not reached: no unit of that name");
    EXPECT_FALSE(AllPassed(results));
    EXPECT_TRUE(AllPassed({results[0]}));

    // The longest name has 19 characters, so results start at column 21 and "Office 1", with 8, is
    // followed by 13 spaces.
    const std::string table = ResultTable(results);
    // Results line up after the longest name.
    const std::size_t column = std::string("Office \"2\" <b>&</b>").size() + 2;
    EXPECT_TRUE(table.starts_with("Office 1" + std::string(column - 8, ' ') + "passed\n")) << table;
    EXPECT_TRUE(table.ends_with("1 of 4 units passed\n")) << table;

    // A reply of 500 characters has to be shortened to keep the console line under 120.
    const std::string longReply(500, 'x');
    EXPECT_LT(ResultText(Finished("u", longReply + "\r\n")).size(), 120u);
}

// Runs a Python program on a file the report was written to; its standard output.
std::string Python(const std::string& program, const std::string& report) {
    // An array, not a pointer to a literal, because mkdtemp writes the real name over the X's.
    char folder[] = "/tmp/kestrune-run-report.XXXXXX";
    if (mkdtemp(folder) == nullptr) return "no folder";
    const std::string file = std::string(folder) + "/report";
    const std::string script = std::string(folder) + "/check.py";
    // Binary, so the parser gets the report's exact bytes. Both streams are temporaries, closed at
    // the end of their statement, so the files are complete before Python starts.
    std::ofstream(file, std::ios::binary) << report;
    std::ofstream(script) << program;
    const std::string command = "/usr/bin/python3 " + script + " " + file;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        // A parser that rejects the report ends with a non-zero code and its traceback goes to
        // standard error. The added text makes sure the comparison fails even if the output looked
        // right up to then.
        if (pclose(pipe) != 0) output += "(python failed)";
    }
    // rmdir removes only an empty folder, so both files go first.
    std::remove(file.c_str());
    std::remove(script.c_str());
    rmdir(folder);
    return output;
}

TEST(RunReportTest, JsonReadsBackWithEveryUnitAndItsReply) {
    const std::string output = Python(R"(
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
for unit in report["units"]:
    print(repr((unit["unit"], unit["result"], unit.get("line"), unit["linesWritten"],
                unit["lines"], unit["seconds"],
                [(f["line"], f["pattern"], f["reply"]) for f in unit["failures"]])))
print(report["passed"], report["units_total"])
)",
                                      ResultJson(Results()));
    // Here the reply holds the real characters, and the single backslashes come from Python's
    // repr. Office 3 has one of its three lines written, while Office 4, never reached, has no
    // line number and zero seconds but still its total of 3.
    EXPECT_EQ(output,
              "('Office 1', 'passed', None, 3, 3, 1.25, [])\n"
              "('Office \"2\" <b>&</b>', 'failed', 4, 3, 3, 1.25, "
              "[(4, '^OK', 'ERR 12\\r\\n\\x01\xc3\xa9t\xc3\xa9\\r\\n')])\n"
              "('Office 3 @ hq', 'disconnected', 2, 1, 3, 1.25, [])\n"
              "('Office 4', 'not reached', None, 0, 3, 0.0, [])\n"
              "1 4\n");
}

TEST(RunReportTest, JUnitReadsBackAsOneCasePerUnit) {
    const std::string output = Python(R"(
import sys, xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot()
print(suite.tag, suite.get("tests"), suite.get("failures"), suite.get("errors"))
for case in suite:
    kinds = [(child.tag, child.get("message")) for child in case]
    print(repr((case.get("name"), case.get("time"), kinds)))
)",
                                      ResultJUnit(Results()));
    // A failed check counts as a failure, and the disconnected and unreached units as the two
    // errors. The message is the console text, already escaped because XML 1.0 cannot carry byte
    // 0x01, so repr doubles its backslashes.
    EXPECT_EQ(output,
              "testsuite 4 1 2\n"
              "('Office 1', '1.250', [])\n"
              "('Office \"2\" <b>&</b>', '1.250', [('failure', 'failed at line 4: expected /^OK/, "
              "came \"ERR 12\\\\r\\\\n\\\\x01\xc3\xa9t\xc3\xa9\\\\r\\\\n\"')])\n"
              "('Office 3 @ hq', '1.250', [('error', 'disconnected at line 2')])\n"
              "('Office 4', '0.000', [('error', 'not reached: no unit of that name')])\n");
}

}  // namespace
