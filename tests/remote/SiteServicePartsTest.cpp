// The site service's parts on their own: who gets what from the site configuration, the replay
// ring, the password prompts, and the work record's lines (JSON, masked, mode 0640).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "term/site/AuditLog.h"
#include "term/site/PasswordPrompt.h"
#include "term/site/ReplayRing.h"
#include "term/site/SiteSettings.h"

namespace {

// Without groups, only an entry for the user name itself can match the person.
Person Someone(std::string name, std::vector<std::string> groups = {}) {
    Person person;
    person.name = std::move(name);
    person.groups = std::move(groups);
    return person;
}

// Lines before the first section are the general rules, used here for Office 1, which has no
// section. An entry with @ names a group, one without it a user, and spaces around the commas do
// not count.
TEST(SiteSettings, AccessByUserGroupAndUnit) {
    SiteSettings settings;
    std::string error;
    ASSERT_TRUE(
        ParseSiteSettings("# the site's staff\n"
                          "write=ops, @noc\n"
                          "watch=@helpdesk,anna\n"
                          "\n"
                          "[unit Office 3]\n"
                          "write=anna\n"
                          "[unit Lab]\n"
                          "watch=@noc\n",
                          settings, error))
        << error;
    struct Case {
        Person person;
        const char* unit;
        UnitAccess expected;
    };
    // A section replaces both general lists, even the one it does not mention: Lab has only a
    // watch line, yet ops loses the general write access there. The user called noc gets nothing,
    // because @noc matches only a group.
    const Case cases[] = {
        {Someone("ops"), "Office 1", UnitAccess::Write},
        {Someone("bert", {"noc"}), "Office 1", UnitAccess::Write},
        {Someone("anna"), "Office 1", UnitAccess::Watch},
        {Someone("carl", {"helpdesk"}), "Office 1", UnitAccess::Watch},
        {Someone("mallory", {"users"}), "Office 1", UnitAccess::None},
        // A unit's own lines replace the general ones.
        {Someone("anna"), "Office 3", UnitAccess::Write},
        {Someone("ops"), "Office 3", UnitAccess::None},
        {Someone("bert", {"noc"}), "Lab", UnitAccess::Watch},
        {Someone("ops"), "Lab", UnitAccess::None},
        // Names are compared whole, never as a part or without case.
        {Someone("op"), "Office 1", UnitAccess::None},
        {Someone("OPS"), "Office 1", UnitAccess::None},
        {Someone("noc"), "Office 1", UnitAccess::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings.AccessFor(c.person, c.unit), c.expected)
            << c.person.name << " on " << c.unit;
    }
}

TEST(SiteSettings, SettingsAndTheirBounds) {
    SiteSettings settings;
    std::string error;
    ASSERT_TRUE(
        ParseSiteSettings("clients-per-unit=4\nslow-client-bytes=65536\nlines-waiting=8\n"
                          "password-prompt=PIN:\npassword-prompt=Passwort:\n"
                          "socket-group=pbx\nsite=site-a\n",
                          settings, error))
        << error;
    EXPECT_EQ(settings.clientsPerUnit, 4u);
    EXPECT_EQ(settings.slowClientBytes, 65536u);
    EXPECT_EQ(settings.linesWaiting, 8u);
    // This key may be repeated: each line adds a prompt, in the order of the file, and the list
    // holds no others.
    EXPECT_EQ(settings.passwordPrompts, (std::vector<std::string>{"PIN:", "Passwort:"}));
    EXPECT_EQ(settings.socketGroup, "pbx");
    EXPECT_EQ(settings.siteName, "site-a");
    // Nobody is named when nothing says so.
    EXPECT_EQ(SiteSettings{}.AccessFor(Someone("root"), "Office 1"), UnitAccess::None);

    // One broken line per case: numbers out of range or not numbers, an unknown key, a missing
    // equals sign, bad section heads, a general setting inside a unit's section, and empty names
    // or prompts.
    for (const char* broken :
         {"clients-per-unit=0\n", "clients-per-unit=many\n", "slow-client-bytes=10\n",
          "lines-waiting=99999\n", "frobnicate=1\n", "write ops\n", "[unit]\n", "[Office]\n",
          "[unit A]\npassword-prompt=x\n", "write=@\n", "password-prompt=\n"}) {
        // Fresh for each case, so that neither settings nor an error text left by the case before
        // can make this one pass.
        SiteSettings other;
        std::string why;
        EXPECT_FALSE(ParseSiteSettings(broken, other, why)) << broken;
        EXPECT_NE(why.find("line"), std::string::npos) << why;
    }
}

TEST(ReplayRing, KeepsExactlyTheLatestBytes) {
    ReplayRing ring(65536);
    EXPECT_EQ(ring.Contents(), "");
    std::string all;
    // Pieces of sizes that cross the ring's end at different points, one larger than the ring.
    for (const std::size_t size : {1000u, 30000u, 40000u, 7u, 70000u, 65535u, 2u}) {
        std::string piece(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The value depends on the byte's place in the whole stream, since `all` grows only
            // after the piece is filled. The pattern repeats every 251 bytes and 65536 is not a
            // multiple of that, so a byte left over from the previous lap differs from the one
            // that belongs there.
            piece[i] = static_cast<char>((all.size() + i) * 7 % 251);
        }
        all += piece;
        ring.Append(piece);
        // After the third piece 71000 bytes have been appended: 65536 are kept, and the contents
        // start at offset 5464 of `all`.
        const std::size_t kept = std::min<std::size_t>(all.size(), 65536);
        ASSERT_EQ(ring.Size(), kept);
        ASSERT_EQ(ring.Contents(), all.substr(all.size() - kept)) << "after " << size;
        // The first piece already has 1000 bytes, so the subtraction cannot wrap.
        ASSERT_EQ(ring.Tail(10), all.substr(all.size() - 10));
    }
    // Asking for more than the ring holds, here 1 MiB, gives all it has.
    EXPECT_EQ(ring.Tail(1u << 20).size(), 65536u);
}

// Case is ignored, and spaces or tabs after the prompt are allowed. A line break after it is not:
// "Password:\r\n" means the output has moved on, and so does any other text.
TEST(PasswordPrompt, TheOutputsEndDecides) {
    const std::vector<std::string> prompts{"password:"};
    struct Case {
        const char* output;
        bool asks;
    };
    const Case cases[] = {
        {"login: ops\r\nPassword:", true}, {"Password: ", true}, {"PASSWORD:\t ", true},
        {"Enter password:", true},         {"password", false},  {"Password: ok\r\nPBX> ", false},
        {"Password:\r\n", false},          {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EndsWithPrompt(c.output, prompts), c.asks) << c.output;
    }
    // One matching prompt in the list is enough, whatever its position.
    EXPECT_TRUE(EndsWithPrompt("PIN: ", {"password:", "pin:"}));
}

TEST(AuditLog, OneJsonObjectPerLineMaskedWhereAsked) {
    char folder[] = "/tmp/kestrune-audit.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // The same time goes to every record and to FileName below, so the test opens the file that
    // was written even if the clock moves on meanwhile.
    const auto now = std::chrono::system_clock::now();
    {
        // Lives in an inner scope, so the log is destroyed before its file is read and the test
        // does not depend on when lines are flushed.
        AuditLog audit(folder, "site-a");
        std::string error;
        ASSERT_TRUE(audit.Record({"attach", "ops", "Office 3", {}, false, {}}, now, error))
            << error;
        ASSERT_TRUE(
            audit.Record({"line", "ops", "Office 3", "show \"calls\"\\", false, {}}, now, error));
        // The flag after the text asks for masking.
        ASSERT_TRUE(audit.Record({"line", "ops", "Office 3", "hunter2", true, {}}, now, error));
        // Bytes that are not UTF-8 (a unit's own) do not break the record.
        ASSERT_TRUE(audit.Record({"line", "ops", "B\xFCro", "\xFF\x01", false, {}}, now, error));
        ASSERT_TRUE(audit.Record({"take-over", "anna", "Office 3", {}, false, "ops"}, now, error));
    }
    const std::string path = std::string(folder) + "/" + AuditLog::FileName(now);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    std::ifstream file(path);
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(file, line);) {
        // With exceptions turned off, a line that does not parse gives a discarded value, and the
        // assertion can then show the line itself.
        records.push_back(nlohmann::json::parse(line, nullptr, false));
        ASSERT_FALSE(records.back().is_discarded()) << line;
    }
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0]["event"], "attach");
    EXPECT_EQ(records[0]["site"], "site-a");
    // A record without a line has no such key at all, rather than an empty string.
    EXPECT_FALSE(records[0].contains("line"));
    // Quotes and the backslash come back unchanged after parsing, so they were escaped in the
    // file.
    EXPECT_EQ(records[1]["line"], "show \"calls\"\\");
    EXPECT_EQ(records[1]["user"], "ops");
    EXPECT_EQ(records[1]["unit"], "Office 3");
    // Seven characters went in and eight stars come out: the mask does not give away the length.
    EXPECT_EQ(records[2]["line"], "********");
    EXPECT_EQ(records[4]["detail"], "ops");
    for (const auto& record : records) EXPECT_TRUE(record.contains("time"));
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}

}  // namespace
