// Sites as the user names them: what is taken, what is refused (nothing that ssh could take
// for an option, nothing a shell would interpret), and the ssh argument list built from them.
#include <gtest/gtest.h>

#include <algorithm>

#include "sites/SiteAddress.h"

namespace {

// In a refused row only `text` and `valid` are read. In an accepted row port 0 means that none was
// given, which stays unambiguous because "site:0" is itself refused.
struct AddressCase {
    const char* text;
    bool valid;
    const char* user;
    const char* host;
    std::uint16_t port;
    const char* label;
};

class SiteAddressTable : public testing::TestWithParam<AddressCase> {};

TEST_P(SiteAddressTable, TakesOrRefuses) {
    const AddressCase& c = GetParam();
    SiteAddress address;
    std::string error;
    // Fatal on purpose: when the verdict is wrong, the fields below say nothing useful. The
    // message carries the input, since the rows have no names of their own.
    ASSERT_EQ(ParseSiteAddress(c.text, address, error), c.valid) << c.text << ": " << error;
    // A refusal has to come with an explanation; what the address then holds is left unchecked.
    if (!c.valid) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(SiteLabel(address), c.label);
}

// The rows sit on both sides of each limit: port 65535 is taken and 65536, one more than 16 bits
// hold, is refused. Brackets are needed to tell an IPv6 address from its port, so the label keeps
// them for "[::1]:22" but drops them for "[fe80::1]", which has no port.
INSTANTIATE_TEST_SUITE_P(
    Table, SiteAddressTable,
    testing::Values(
        AddressCase{"site-a", true, "", "site-a", 0, "site-a"},
        AddressCase{"admin@site-a", true, "admin", "site-a", 0, "site-a"},
        AddressCase{"ops@10.0.0.7:2222", true, "ops", "10.0.0.7", 2222, "10.0.0.7:2222"},
        AddressCase{"127.0.0.1:65535", true, "", "127.0.0.1", 65535, "127.0.0.1:65535"},
        AddressCase{"[::1]:22", true, "", "::1", 22, "[::1]:22"},
        AddressCase{"[fe80::1]", true, "", "fe80::1", 0, "fe80::1"},
        AddressCase{"office_3.example.org", true, "", "office_3.example.org", 0,
                    "office_3.example.org"},
        // ssh would take these for options.
        AddressCase{"-oProxyCommand=sh", false, "", "", 0, ""},
        AddressCase{"-p", false, "", "", 0, ""}, AddressCase{"-admin@site", false, "", "", 0, ""},
        AddressCase{"admin@-site", false, "", "", 0, ""},
        // A shell would read these; ssh gets them as one argument anyway.
        AddressCase{"site;reboot", false, "", "", 0, ""},
        AddressCase{"site a", false, "", "", 0, ""}, AddressCase{"$(id)", false, "", "", 0, ""},
        AddressCase{"", false, "", "", 0, ""}, AddressCase{"@site", false, "", "", 0, ""},
        AddressCase{"a@b@c", false, "", "", 0, ""}, AddressCase{"site:", false, "", "", 0, ""},
        AddressCase{"site:0", false, "", "", 0, ""},
        AddressCase{"site:65536", false, "", "", 0, ""},
        AddressCase{"site:22x", false, "", "", 0, ""}, AddressCase{"[::1", false, "", "", 0, ""},
        AddressCase{"[::1]x", false, "", "", 0, ""},
        AddressCase{"[not-an-address]", false, "", "", 0, ""},
        AddressCase{"ssh://site-a", false, "", "", 0, ""},
        AddressCase{"ops@ssh://site-a:22", false, "", "", 0, ""}));

TEST(SiteAddressTest, HostsAndUsersHaveAtMost255CharactersAndErrorsQuoteSafely) {
    SiteAddress address;
    std::string error;
    EXPECT_TRUE(ParseSiteAddress(std::string(255, 'h'), address, error)) << error;
    // The limit holds for user and host separately: this text has 257 characters in all and is
    // still accepted.
    EXPECT_TRUE(ParseSiteAddress(std::string(255, 'u') + "@h", address, error)) << error;
    for (const std::string& text :
         {std::string(256, 'h'), std::string(256, 'u') + "@h", std::string(100000, 'h')}) {
        EXPECT_FALSE(ParseSiteAddress(text, address, error));
        // Even for 100000 characters of input the message must stay short, so it cannot quote the
        // whole text.
        EXPECT_LT(error.size(), 200u) << error;
    }
    EXPECT_FALSE(ParseSiteAddress("ssh://site-a", address, error));
    EXPECT_NE(error.find("without \"ssh://\""), std::string::npos) << error;
    // The explicit length 6 keeps the NUL and the "a" after it. Built from the literal alone, the
    // string would end at the NUL and be the acceptable name "site". The message must show the NUL
    // as "?".
    EXPECT_FALSE(ParseSiteAddress(std::string("site\0a", 6), address, error));
    EXPECT_NE(error.find("\"site?a\""), std::string::npos) << error;
}

TEST(SshArgumentsTest, NeverPromptsNeverTakesAnUnknownHostAndEndsOptionsBeforeTheHost) {
    SiteAddress address;
    std::string error;
    ASSERT_TRUE(ParseSiteAddress("ops@site-a:2222", address, error));
    const std::vector<std::string> arguments = SshArguments(address);
    // Guards the unsigned subtractions further down: with fewer than three arguments, count - 3
    // would wrap round to a huge index.
    ASSERT_GE(arguments.size(), 4u);
    EXPECT_EQ(arguments.front(), "ssh");
    // Option and value must be neighbours, so a value that follows some other option does not
    // count. The bound i + 1 keeps the last argument from being paired with one past the end.
    const auto has = [&](const std::string& option, const std::string& value) {
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] == option && arguments[i + 1] == value) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("-o", "BatchMode=yes"));
    EXPECT_TRUE(has("-o", "StrictHostKeyChecking=yes"));
    EXPECT_TRUE(has("-l", "ops"));
    EXPECT_TRUE(has("-p", "2222"));
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "-T"), arguments.end());
    // The host, each on its own, after "--"; then the site's command, last.
    const std::size_t count = arguments.size();
    // These positions are counted from the end, so options may be added in front without changing
    // the test. Whatever follows "--" is no longer read as an option of ssh, and the remote
    // command is one argument, spaces included.
    EXPECT_EQ(arguments[count - 3], "--");
    EXPECT_EQ(arguments[count - 2], "site-a");
    EXPECT_EQ(arguments[count - 1], "kestrune-term --serve");
}

// ssh gives up on a silent server at its (ServerAliveCountMax + 1)th unanswered check, one
// ServerAliveInterval apart: that is the "about 15 s" the README promises for a hung link.
TEST(SshArgumentsTest, AHungLinkIsNoticedWithinAboutFifteenSeconds) {
    SiteAddress address;
    // Filled in directly, without the parser, because the timing options are wanted whatever the
    // user or port.
    address.host = "site-a";
    const std::vector<std::string> arguments = SshArguments(address);
    const auto value = [&](const std::string& option) {
        for (const std::string& argument : arguments) {
            // rfind with position 0 matches only at the start of the argument. From
            // "ServerAliveInterval=5", for instance, substr skips the 19 letters and the "=",
            // leaving "5" for stoi.
            if (argument.rfind(option + "=", 0) == 0)
                return std::stoi(argument.substr(option.size() + 1));
        }
        // A missing option gives -1, which fails the assertion made on either value below.
        return -1;
    };
    const int interval = value("ServerAliveInterval");
    const int countMax = value("ServerAliveCountMax");
    ASSERT_GT(interval, 0);
    ASSERT_GE(countMax, 0);
    // Only the product is fixed, so the two options can be traded against each other: an interval
    // of 5 with a count of 2 gives 5 * 3 = 15, and so does 3 with 4.
    EXPECT_EQ(interval * (countMax + 1), 15);
}

}  // namespace
