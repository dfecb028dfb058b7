// The site service end to end: kestrune-term --site on demo units, a real OpenSSH server on
// 127.0.0.1 with throw-away keys whose logins run kestrune-term --serve (which hands each client
// to the service), and two Unix users made for the test (a writer and one who may only watch
// the first unit). Needs root, sshd and useradd; skipped with the reason otherwise.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CopyForOtherUsers.h"
#include "PollUntil.h"
#include "ProblemWindow.h"
#include "ServiceClient.h"
#include "SiteClient.h"
#include "SshServer.h"
#include "sites/RemoteSite.h"
#include "unit/SystemRegistry.h"

namespace {

using Remote::Frame;
using Remote::FrameType;

// Upper bound for the waits on another process: the polls here and the service's exit. The one
// shorter wait is the two-second inner poll of the last test.
constexpr std::chrono::seconds kLimit(60);

// Runs a program without a shell and waits for its end. execv does not search PATH, so the
// command's first element must be a full path, and an argument such as "*" arrives unexpanded.
// Gives the exit status, 127 when the program could not be run, and -1 when a signal ended it.
int RunQuietly(const std::vector<std::string>& command) {
    // execv takes writable char pointers, so argv points into this copy, which must stay alive and
    // unchanged until the call.
    std::vector<std::string> copy = command;
    std::vector<char*> argv;
    for (std::string& argument : copy) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // Between fork and exec the child makes system calls and nothing else. It leaves through
    // _exit, which neither runs the test program's exit handlers nor flushes its copied stdio
    // buffers a second time.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // The raw status is encoded: on Linux an exit with 1 comes back as 256, which WEXITSTATUS
    // turns into 1 again.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A file that does not exist gives an empty string, so the log helpers can be polled before the
// service has written anything.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Splits at LF and drops it. A last line without LF is returned too: "a\nb" and "a\nb\n" both give
// two lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Each LF as CR LF, as the site log stores it.
std::string AsLogged(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // An LF that already follows a CR gets another one: the unit's "ok\r\n" becomes
        // "ok\r\r\n".
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// A group and two users that exist for one test only; removed again, whatever the test did.
class TestUsers {
public:
    // Creates the group, then the users. On false, `failure` holds the reason for the skip
    // message, and whatever was made up to then is already noted for the destructor.
    bool Make(std::string& failure) {
        if (::geteuid() != 0) {
            failure = "making Unix users needs root";
            return false;
        }
        // The delete tools are checked along with the add tools before anything is made, so no
        // account is created on a machine that has no means to remove it.
        for (const char* tool : {"/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/sbin/groupadd",
                                 "/usr/sbin/groupdel"}) {
            if (::access(tool, X_OK) != 0) {
                failure = std::string("no ") + tool;
                return false;
            }
        }
        // Has to come before the names are checked: an earlier run may have had the same process
        // number as this one.
        RemoveLeftovers();
        // The process number keeps test programs running side by side apart and lets
        // RemoveLeftovers see whether the owner still lives. Process 4242 makes kstg4242, kstw4242
        // and kstv4242.
        const std::string tag = std::to_string(::getpid());
        group = "kstg" + tag;
        writer = "kstw" + tag;
        watcher = "kstv" + tag;
        // Never touches an account it did not make.
        if (::getgrnam(group.c_str()) != nullptr || ::getpwnam(writer.c_str()) != nullptr ||
            ::getpwnam(watcher.c_str()) != nullptr) {
            failure = "the test's user names are taken";
            return false;
        }
        if (RunQuietly({"/usr/sbin/groupadd", group}) != 0) {
            failure = "groupadd failed";
            return false;
        }
        // Set after groupadd succeeded, so the destructor does not delete a group that this object
        // did not make.
        m_groupMade = true;
        // The group has to exist by now, since -g names it. -M makes no home folder and -N no
        // group named after the user, so there is nothing further to remove later.
        for (const std::string* user : {&writer, &watcher}) {
            // "*": no password, yet not locked (sshd refuses a locked account).
            if (RunQuietly({"/usr/sbin/useradd", "-M", "-N", "-g", group, "-d", "/nonexistent",
                            "-s", "/bin/sh", "-p", "*", *user}) != 0) {
                failure = "useradd failed";
                return false;
            }
            // Noted one at a time: when the second useradd fails, the first user is still removed.
            m_made.push_back(*user);
        }
        return true;
    }
    // Accounts of an earlier run that was killed before it could remove them: named after a
    // process that is gone.
    static void RemoveLeftovers() {
        // True for a name made of the prefix and the number of a process that no longer exists.
        // "kstw4242" is split into "kstw" and "4242", and process 4242 is then looked up.
        const auto stale = [](const char* name, const char* prefix) {
            const std::string text(name);
            // rfind from position 0 matches at the start of the name or not at all. The length
            // check keeps a bare "kstw" out, whose empty remainder std::stol would throw on.
            if (text.rfind(prefix, 0) != 0 || text.size() <= 4) return false;
            const std::string digits = text.substr(4);
            // An account that merely begins with the same letters, such as "kstwork", is left
            // alone.
            if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
            // Signal 0 delivers nothing and just checks the process. ESRCH means there is none;
            // any other error, such as EPERM for another user's process, counts as alive. errno is
            // read after a failed call only.
            return ::kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH;
        };
        // The names are collected first and deleted once both databases are closed, so userdel and
        // groupdel do not change the lists while they are being walked.
        std::vector<std::string> users, groups;
        ::setpwent();
        // getpwent may overwrite its entry on the next call, hence the copy of the name.
        while (const passwd* entry = ::getpwent()) {
            if (stale(entry->pw_name, "kstw") || stale(entry->pw_name, "kstv")) {
                users.emplace_back(entry->pw_name);
            }
        }
        ::endpwent();
        ::setgrent();
        // The word struct is needed: inside this class the plain name `group` is the data member.
        while (const struct group* entry = ::getgrent()) {
            if (stale(entry->gr_name, "kstg")) groups.emplace_back(entry->gr_name);
        }
        ::endgrent();
        // Users go before groups, because groupdel refuses a group that is still some user's
        // primary group.
        for (const std::string& user : users) RunQuietly({"/usr/sbin/userdel", user});
        for (const std::string& name : groups) RunQuietly({"/usr/sbin/groupdel", name});
    }

    // Runs after a skip or a failed Make as well, and removes just what m_made and m_groupMade
    // recorded. Users first, for the same reason as in RemoveLeftovers.
    ~TestUsers() {
        for (const std::string& user : m_made) RunQuietly({"/usr/sbin/userdel", user});
        if (m_groupMade) RunQuietly({"/usr/sbin/groupdel", group});
    }

    // Empty until Make has passed its first checks.
    std::string group, writer, watcher;

private:
    std::vector<std::string> m_made;
    bool m_groupMade = false;
};

// Gives each test fresh users, a folder and an SSH server. The service is not started here,
// because the tests differ in its configuration: a test calls StartService first, then Connect for
// each client, and TearDown undoes it all.
class SiteServiceTest : public testing::Test {
protected:
    // A skip or a failed assertion returns from here at once. GoogleTest then leaves out the test
    // body but still calls TearDown, which therefore has to cope with a half-finished set-up.
    void SetUp() override {
        std::string failure;
        if (!m_users.Make(failure)) GTEST_SKIP() << failure;
        m_folder = SshServer::MakeFolder();
        ASSERT_FALSE(m_folder.empty());
        ::mkdir((m_folder + "/log").c_str(), 0755);
        // Both sides get this path: the login command below and the service in StartService. They
        // find each other through nothing else.
        m_socket = m_folder + "/site.sock";
        // The login command is fixed here, before any service runs. It stays valid across service
        // restarts because the socket path does not change.
        m_server = std::make_unique<SshServer>(
            m_folder, CopyForOtherUsers(KESTRUNE_TERM_PATH) + " --serve --socket=" + m_socket);
        if (!m_server->Start()) GTEST_SKIP() << m_server->Failure();
        // The clients use StrictHostKeyChecking=yes together with BatchMode, so a host key that is
        // not yet known would end their connection instead of raising a question.
        m_server->TrustHostKey();
    }

    // Clients end first, then the service, then the SSH server, and the folder goes last because
    // all of them use files in it. The Unix users are removed later still, when m_users is
    // destroyed.
    void TearDown() override {
        m_clients.clear();
        StopService();
        m_server.reset();
        // The folder name is empty when the set-up was skipped before MakeFolder.
        if (!m_folder.empty()) std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    // The writer may write to every unit and the watcher only watch the first; both may write to
    // the second; the third is the writer's alone.
    std::string Config(const std::string& more = {}) const {
        // `more` is placed ahead of the first [unit] section, so it belongs to the general
        // settings, and each of its lines must end in LF. Unit 1 has no section and takes the
        // general lists. A section's own list replaces them: unit 3 names the writer alone, so the
        // general watch entry does not let the watcher see it. "@" marks a group.
        return "write=" + m_users.writer + "\nwatch=" + m_users.watcher +
               ",root\nsocket-group=" + m_users.group + "\n" + more + "[unit Demo PBX 2]\nwrite=@" +
               m_users.group + "\n[unit Demo PBX 3]\nwrite=" + m_users.writer + "\n";
    }

    // Writes the configuration, starts the service and returns once it is ready for clients. Can
    // be called again after StopService; the folder, the socket path and the logs stay the same.
    void StartService(const std::string& config) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the service reads it.
        std::ofstream(m_folder + "/site.conf") << config;
        ChildProcess::Options options;
        options.command = {KESTRUNE_TERM_PATH,
                           "--site",
                           "--simulate=3",
                           "--socket=" + m_socket,
                           "--config=" + m_folder + "/site.conf",
                           "--log-all=" + m_folder + "/log"};
        options.ownSession = true;
        m_service = std::make_unique<ChildProcess>(std::move(options));
        // The socket alone does not show that the units are being served, so the message for the
        // last one is awaited too. It names unit 3 because of --simulate=3; the two have to change
        // together.
        ASSERT_TRUE(PollUntil(
            [&] {
                struct stat info {};
                return ::stat(m_socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
                       m_service->Errors().find("serving and logging \"Demo PBX 3\"") !=
                           std::string::npos;
            },
            kLimit))
            << m_service->Errors();
    }

    // Waits for the end of the process, so that a following StartService does not meet the old
    // one. A second call does nothing, which lets TearDown call it after a test already has.
    void StopService() {
        if (!m_service) return;
        m_service->Signal(SIGTERM);
        m_service->Wait(kLimit);
        m_service.reset();
    }

    // The command for one client's ssh. Both users log in with the same key and differ in the
    // login name alone. -F /dev/null keeps the settings of whoever runs the test out, BatchMode
    // makes ssh fail rather than wait for an answer, and -T asks for no terminal, which could
    // alter the frames' bytes.
    std::vector<std::string> SshTo(const std::string& user) const {
        return {"/usr/bin/ssh", "-F",
                "/dev/null",    "-T",
                "-o",           "BatchMode=yes",
                "-o",           "IdentitiesOnly=yes",
                "-o",           "IdentityFile=" + m_folder + "/user_key",
                "-o",           "UserKnownHostsFile=" + m_folder + "/known_hosts",
                "-o",           "GlobalKnownHostsFile=/dev/null",
                "-o",           "StrictHostKeyChecking=yes",
                "-o",           "LogLevel=ERROR",
                "-l",           user,
                "-p",           std::to_string(m_server->Port()),
                "127.0.0.1"};
    }

    ServiceClient& Connect(const std::string& user, std::uint16_t version = 2,
                           bool grantsCredit = true) {
        // Held by pointer so that a returned reference stays valid when the vector grows. It ends
        // when the client is popped or the list is cleared.
        m_clients.push_back(std::make_unique<ServiceClient>(SshTo(user), version, grantsCredit));
        ServiceClient& client = *m_clients.back();
        // Sent at once, because the units are named in answer to it; a test can go straight on to
        // WaitForUnit.
        client.Hello();
        return client;
    }

    // Today's work record, one JSON object per element; empty while the file does not exist.
    std::vector<std::string> Audit() const {
        std::vector<std::string> records;
        for (const std::string& line : Lines(
                 ReadFile(m_folder + "/log/" + AuditFileName(std::chrono::system_clock::now())))) {
            records.push_back(line);
        }
        return records;
    }

    // The service names the file by the local date, so the local time is used here too: 5 March
    // 2024 gives "audit-2024-03-05.jsonl".
    static std::string AuditFileName(std::chrono::system_clock::time_point now) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        ::localtime_r(&seconds, &local);
        // A date such as "2024-03-05" needs 11 bytes with its terminating zero.
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        return std::string("audit-") + date + ".jsonl";
    }

    // The unit's name goes into the file name as it stands, spaces included: "Demo PBX
    // 1-2024-03-05.log".
    std::string LogOf(const std::string& unit) const {
        const std::time_t seconds = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&seconds, &local);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        return ReadFile(m_folder + "/log/" + unit + "-" + date + ".log");
    }

    // Waits until a record holding every one of `parts` is in the work record.
    bool WaitForRecord(const std::vector<std::string>& parts) const {
        return PollUntil(
            [&] {
                for (const std::string& record : Audit()) {
                    // The parts may stand in any order but must all be in the same record. They
                    // are compared as plain text, so a test includes the quotes to match a whole
                    // value and not the beginning of a longer one.
                    if (std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                            return record.find(part) != std::string::npos;
                        })) {
                        return true;
                    }
                }
                return false;
            },
            kLimit);
    }

    // `value` is the receiver's own part, not the holder's: the same change reaches one client as
    // Holding and another as Watching. The holder's name is in `bytes`.
    static bool IsHolder(const Frame& frame, std::uint32_t unit, Remote::Part part) {
        return frame.type == FrameType::Holder && frame.unit == unit &&
               frame.value == static_cast<std::uint32_t>(part);
    }

    // Declared first and therefore destroyed last: userdel refuses a user whose processes still
    // run, so the clients, the service and the SSH server have to be gone before.
    TestUsers m_users;
    std::string m_folder;
    std::string m_socket;
    std::unique_ptr<SshServer> m_server;
    // Null whenever no service is running; StopService relies on that.
    std::unique_ptr<ChildProcess> m_service;
    std::vector<std::unique_ptr<ServiceClient>> m_clients;
};

TEST_F(SiteServiceTest, TwoClientsSeeEveryByteAndOnlyTheHoldersLinesReachTheUnit) {
    StartService(Config());
    ServiceClient& writer = Connect(m_users.writer);
    ServiceClient& watcher = Connect(m_users.watcher);
    // The service gives a unit the same number for every client, as the next check shows, so one
    // number serves both clients below.
    const auto unit = writer.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit.has_value()) << writer.Errors();
    ASSERT_EQ(watcher.WaitForUnit("Demo PBX 1"), unit) << watcher.Errors();
    writer.Open(*unit);
    // Awaited before the watcher opens the unit: who comes first decides who holds the input and
    // the order of names in the People frame.
    ASSERT_TRUE(writer.WaitForFrame(
        [&](const Frame& f) { return IsHolder(f, *unit, Remote::Part::Holding); }));
    watcher.Open(*unit);
    const auto told = watcher.WaitForFrame(
        [&](const Frame& f) { return IsHolder(f, *unit, Remote::Part::WatchOnly); });
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->bytes, m_users.writer);
    // Both are on it, in the order they came, as everyone the unit is named to hears.
    ASSERT_TRUE(writer.WaitForFrame([&](const Frame& f) {
        return f.type == FrameType::People && f.unit == *unit &&
               f.names == std::vector<std::string>{m_users.writer, m_users.watcher};
    }));
    // From here on the watcher's DataOf holds live bytes only, which the comparison below depends
    // on.
    ASSERT_TRUE(watcher.WaitForReplayEnd(*unit));

    // A stream well past every buffer on the way, then stopped: the watcher's bytes are the
    // writer's from where it came, byte for byte.
    writer.Line(*unit, "stream 600000\r");
    ASSERT_TRUE(watcher.WaitForDataSize(*unit, 2 * 1024 * 1024));
    writer.Line(*unit, "stream 0\r");
    ASSERT_TRUE(writer.WaitForData(*unit, "Stream stopped.\r\nPBX> "));
    ASSERT_TRUE(watcher.WaitForData(*unit, "Stream stopped.\r\nPBX> "));
    // Brings both clients to the same last byte. Without it one could be a little ahead of the
    // other, and comparing the two ends would fail.
    writer.Line(*unit, "echo after-the-stream\r");
    ASSERT_TRUE(writer.WaitForData(*unit, "after-the-stream\r\nPBX> "));
    ASSERT_TRUE(watcher.WaitForData(*unit, "after-the-stream\r\nPBX> "));
    const std::string mine = writer.DataOf(*unit);
    const std::string theirs = watcher.DataOf(*unit);
    // Guards the subtraction below, which would wrap around if the watcher had more bytes than the
    // writer.
    ASSERT_LE(theirs.size(), mine.size());
    // The watcher came later, so its bytes are compared with the tail: with 100 bytes against 40,
    // the comparison starts at offset 60.
    EXPECT_TRUE(mine.compare(mine.size() - theirs.size(), theirs.size(), theirs) == 0)
        << "the watcher's bytes are not the end of the writer's";

    // The watcher's line is refused by the service and never reaches the unit.
    watcher.Line(*unit, "echo from-the-watcher\r");
    ASSERT_TRUE(watcher.WaitForFrame([&](const Frame& f) {
        return f.type == FrameType::WriteResult &&
               f.value == static_cast<std::uint32_t>(Remote::WriteResult::Refused);
    }));
    // Sent after the refusal was received: once its output is there, output of the refused line
    // would have come before it. Without such a later line, finding nothing would prove nothing.
    writer.Line(*unit, "echo from-the-writer\r");
    ASSERT_TRUE(watcher.WaitForData(*unit, "from-the-writer\r\nPBX> "));
    EXPECT_EQ(writer.DataOf(*unit).find("from-the-watcher"), std::string::npos);
    EXPECT_EQ(watcher.DataOf(*unit).find("from-the-watcher"), std::string::npos);
    for (const Remote::WriteResult result : writer.ResultsOf(*unit)) {
        EXPECT_EQ(result, Remote::WriteResult::Written);
    }

    // The work record: each line with the user who typed it, the refused one too.
    EXPECT_TRUE(WaitForRecord({"\"user\":\"" + m_users.writer + "\"", "\"event\":\"line\"",
                               "\"line\":\"echo from-the-writer\"", "\"unit\":\"Demo PBX 1\""}));
    EXPECT_TRUE(WaitForRecord({"\"user\":\"" + m_users.watcher + "\"", "\"event\":\"refused\"",
                               "\"line\":\"echo from-the-watcher\""}));
    EXPECT_TRUE(WaitForRecord({"\"user\":\"" + m_users.watcher + "\"", "\"event\":\"attach\""}));
    struct stat info {};
    ASSERT_EQ(::stat((m_folder + "/log/" + AuditFileName(std::chrono::system_clock::now())).c_str(),
                     &info),
              0);
    // The mask removes the file type bits. What is left is read and write for the owner, read for
    // the group and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(SiteServiceTest, AUserWithNoEntryIsNotToldOfTheUnit) {
    StartService(Config());
    ServiceClient& watcher = Connect(m_users.watcher);
    ServiceClient& writer = Connect(m_users.writer);
    // Shows that unit 3 is there and being announced; otherwise its absence at the watcher would
    // mean nothing.
    ASSERT_TRUE(writer.WaitForUnit("Demo PBX 3").has_value());
    ASSERT_TRUE(watcher.WaitForUnit("Demo PBX 2").has_value());
    // Everything for the watcher has come by now: the units are named in one go after Hello.
    for (const Frame& frame : watcher.Frames()) {
        EXPECT_FALSE(frame.type == FrameType::Unit && frame.bytes == "Demo PBX 3");
    }
    // Naming a unit it was not told of ends its session.
    watcher.Open(2);
    ASSERT_TRUE(watcher.WaitForFrame([](const Frame& f) {
        return f.type == FrameType::Goodbye && f.bytes.find("not told of") != std::string::npos;
    }));
}

TEST_F(SiteServiceTest, TakeOverTellsThePreviousHolderWhoTookIt) {
    StartService(Config());
    ServiceClient& first = Connect(m_users.writer);
    ServiceClient& second = Connect(m_users.watcher);
    // Unit 2 is the one both users may write to, so the input can pass between them.
    const auto unit = first.WaitForUnit("Demo PBX 2");
    ASSERT_TRUE(unit.has_value());
    ASSERT_EQ(second.WaitForUnit("Demo PBX 2"), unit);
    first.Open(*unit);
    ASSERT_TRUE(first.WaitForFrame(
        [&](const Frame& f) { return IsHolder(f, *unit, Remote::Part::Holding); }));
    second.Open(*unit);
    // Watching, not WatchOnly as in the first test: this user may write here, but someone else
    // holds the input.
    ASSERT_TRUE(second.WaitForFrame(
        [&](const Frame& f) { return IsHolder(f, *unit, Remote::Part::Watching); }));
    // Frames already received are kept, so the wait is told to look at later ones only.
    const std::size_t mark = first.FrameCount();
    second.TakeOver(*unit);
    const auto told = first.WaitForFrame(
        [&](const Frame& f) { return IsHolder(f, *unit, Remote::Part::Watching); }, mark);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->change, static_cast<std::uint32_t>(Remote::HolderChange::TakenOver));
    EXPECT_EQ(told->bytes, m_users.watcher);
    ASSERT_TRUE(second.WaitForFrame(
        [&](const Frame& f) { return IsHolder(f, *unit, Remote::Part::Holding); }));
    second.Line(*unit, "echo the-new-holder\r");
    ASSERT_TRUE(first.WaitForData(*unit, "the-new-holder\r\nPBX> "));
    // The connection and the open unit stay as they were; the right to write is all that the first
    // client lost.
    first.Line(*unit, "echo the-old-holder\r");
    ASSERT_TRUE(first.WaitForFrame([&](const Frame& f) {
        return f.type == FrameType::WriteResult &&
               f.value == static_cast<std::uint32_t>(Remote::WriteResult::Refused);
    }));
    // The record's user is the one who took over, and its detail the one who held the input
    // before.
    EXPECT_TRUE(WaitForRecord({"\"event\":\"take-over\"", "\"user\":\"" + m_users.watcher + "\"",
                               "\"detail\":\"" + m_users.writer + "\""}));
    // The holder leaves: the input goes to the writer who is still on.
    const std::size_t before = first.FrameCount();
    second.Close(*unit);
    const auto back = first.WaitForFrame(
        [&](const Frame& f) { return IsHolder(f, *unit, Remote::Part::Holding); }, before);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->change, static_cast<std::uint32_t>(Remote::HolderChange::Left));
}

TEST_F(SiteServiceTest, ReplayHoldsTheLast64KiBExactly) {
    StartService(Config());
    ServiceClient& writer = Connect(m_users.writer);
    const auto unit = writer.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit.has_value());
    writer.Open(*unit);
    ASSERT_TRUE(writer.WaitForReplayEnd(*unit));
    writer.Line(*unit, "stream 400000\r");
    // 307,200 bytes, more than four times what a replay holds, so the replay store is full and the
    // exact size can be checked below.
    ASSERT_TRUE(writer.WaitForDataSize(*unit, 300 * 1024));
    writer.Line(*unit, "stream 0\r");
    // The stream has ended before the watcher comes, so its replay begins from a settled end of
    // the output.
    ASSERT_TRUE(writer.WaitForData(*unit, "Stream stopped.\r\nPBX> "));

    ServiceClient& watcher = Connect(m_users.watcher);
    ASSERT_TRUE(watcher.WaitForUnit("Demo PBX 1").has_value());
    watcher.Open(*unit);
    ASSERT_TRUE(watcher.WaitForReplayEnd(*unit));
    writer.Line(*unit, "echo after-the-replay\r");
    ASSERT_TRUE(watcher.WaitForData(*unit, "after-the-replay\r\nPBX> "));
    ASSERT_TRUE(writer.WaitForData(*unit, "after-the-replay\r\nPBX> "));
    // The client keeps replay and live bytes apart, so the join between them can be checked.
    const std::string replay = watcher.ReplayOf(*unit);
    ASSERT_EQ(replay.size(), Remote::kReplayBytes);
    // Replay and live bytes together are the end of what the writer saw, with no gap or overlap.
    const std::string seen = replay + watcher.DataOf(*unit);
    const std::string mine = writer.DataOf(*unit);
    ASSERT_LE(seen.size(), mine.size());
    EXPECT_TRUE(mine.compare(mine.size() - seen.size(), seen.size(), seen) == 0);
}

TEST_F(SiteServiceTest, TheWorkRecordMasksTheLineAfterAPasswordPrompt) {
    // The demo units ask for no password: their prompt stands in for one.
    StartService(Config("password-prompt=PBX>\n"));
    ServiceClient& writer = Connect(m_users.writer);
    const auto unit = writer.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit.has_value());
    writer.Open(*unit);
    ASSERT_TRUE(writer.WaitForReplayEnd(*unit));
    // Typed directly after the prompt, so it has to be masked.
    writer.Line(*unit, "echo secret-one\r");
    // Waits for the prompt to return, which makes the stream command below the second line to
    // follow it.
    ASSERT_TRUE(writer.WaitForData(*unit, "secret-one\r\nPBX> "));
    // While the unit streams its output does not end at the prompt: this line is recorded.
    writer.Line(*unit, "stream 200000\r");
    // After 102,400 bytes the stream is certainly running, so the next line does not follow a
    // prompt.
    ASSERT_TRUE(writer.WaitForDataSize(*unit, 100 * 1024));
    writer.Line(*unit, "echo in-the-clear\r");
    ASSERT_TRUE(writer.WaitForData(*unit, "in-the-clear"));
    writer.Line(*unit, "stream 0\r");
    ASSERT_TRUE(writer.WaitForData(*unit, "Stream stopped.\r\nPBX> "));
    // Typed after the masked lines, so once this record is there, theirs can be looked for in the
    // file as well.
    ASSERT_TRUE(WaitForRecord({"\"line\":\"echo in-the-clear\""}));
    const std::vector<std::string> records = Audit();
    std::size_t masked = 0;
    for (const std::string& record : records) {
        EXPECT_EQ(record.find("secret-one"), std::string::npos) << record;
        // The mask does not give away the length: "echo secret-one" with 15 characters and "stream
        // 200000" with 13 both become eight stars.
        if (record.find("\"line\":\"********\"") != std::string::npos) ++masked;
    }
    EXPECT_GE(masked, 2u);  // the echo and the stream's start
    // Nothing of the typed lines in the service's own messages either.
    EXPECT_EQ(m_service->Errors().find("secret-one"), std::string::npos);
}

TEST_F(SiteServiceTest, TheSiteLogHoldsEveryByteWhileClientsComeAndGoAndTheUnitRestarts) {
    StartService(Config());
    ServiceClient& writer = Connect(m_users.writer);
    const auto unit = writer.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit.has_value());
    writer.Open(*unit);
    ASSERT_TRUE(writer.WaitForReplayEnd(*unit));
    // Complete only while the unit has sent less than kReplayBytes before the first client; beyond
    // that its banner would be missing from the start of what is expected.
    const std::string before = writer.ReplayOf(*unit);  // what the unit sent before anyone came
    writer.Line(*unit, "stream 300000\r");
    for (int round = 0; round < 3; ++round) {
        ServiceClient& visitor = Connect(m_users.watcher);
        ASSERT_TRUE(visitor.WaitForUnit("Demo PBX 1").has_value());
        visitor.Open(*unit);
        ASSERT_TRUE(visitor.WaitForDataSize(*unit, 50 * 1024));
        visitor.Close(*unit);
        // Destroys the visitor, so its reference must not be used after this. The writer, first in
        // the list, stays.
        m_clients.pop_back();
    }
    writer.Line(*unit, "restart\r");
    // A Unit frame comes again when the unit's state changes; value 0 says that it is away.
    const auto away = writer.WaitForFrame([&](const Frame& f) {
        return f.type == FrameType::Unit && f.unit == *unit && f.value == 0;
    });
    ASSERT_TRUE(away.has_value());
    // WaitForFrame returns the frame but not its place. This loop counts up to just behind the
    // first frame that says the unit is away: found at index 41, it leaves mark at 42.
    std::size_t mark = 0;
    for (const Frame& frame : writer.Frames()) {
        ++mark;
        if (frame.type == FrameType::Unit && frame.unit == *unit && frame.value == 0) break;
    }
    // The search starts behind the mark, since a State frame from before the restart could match
    // as well. The writer does not open the unit again; its opening outlasts the restart.
    ASSERT_TRUE(writer.WaitForFrame(
        [&](const Frame& f) {
            return f.type == FrameType::State && f.unit == *unit && f.value == 1;
        },
        mark));
    writer.Line(*unit, "echo back-again\r");
    ASSERT_TRUE(writer.WaitForData(*unit, "back-again\r\nPBX> "));
    // Everything the unit sent, from its banner on, is in the log, in order.
    const std::string expected = AsLogged(before + writer.DataOf(*unit));
    // The log is written by another process and may lag behind what the client has seen. It may
    // also be longer than expected, so its beginning is what gets compared.
    ASSERT_TRUE(PollUntil([&] { return LogOf("Demo PBX 1").size() >= expected.size(); }, kLimit));
    const std::string logged = LogOf("Demo PBX 1");
    ASSERT_GE(logged.size(), expected.size());
    EXPECT_TRUE(logged.compare(0, expected.size(), expected) == 0);
}

TEST_F(SiteServiceTest, AWatcherThatStopsReadingIsDroppedAndTheOtherGoesOn) {
    // The limit is 256 KiB, low enough for the stopped client to pass it soon.
    StartService(Config("slow-client-bytes=262144\n"));
    ServiceClient& writer = Connect(m_users.writer);
    ServiceClient& stuck = Connect(m_users.watcher);
    const auto unit = writer.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit.has_value());
    ASSERT_TRUE(stuck.WaitForUnit("Demo PBX 1").has_value());
    writer.Open(*unit);
    stuck.Open(*unit);
    // The client is fully attached before it is stopped, so what follows concerns its reading
    // alone.
    ASSERT_TRUE(stuck.WaitForReplayEnd(*unit));
    // Its ssh stops: nothing it is sent is read any more, by ssh or by the bridge behind it.
    stuck.Signal(SIGSTOP);
    writer.Line(*unit, "stream 1216000\r");
    EXPECT_TRUE(
        WaitForRecord({"\"event\":\"detach\"", "\"user\":\"" + m_users.watcher + "\"", "behind"}))
        << m_service->Errors();
    // Measured after the drop, so the 4 MiB awaited next, sixteen times the limit, show that the
    // writer still gets output at that point.
    const std::size_t atDrop = writer.DataOf(*unit).size();
    ASSERT_TRUE(writer.WaitForDataSize(*unit, atDrop + 4 * 1024 * 1024));
    writer.Line(*unit, "stream 0\r");
    ASSERT_TRUE(writer.WaitForData(*unit, "Stream stopped.\r\nPBX> "));
    // Once it runs again, ssh passes on what had piled up, and the notice of the drop is found in
    // it.
    stuck.Signal(SIGCONT);
    ASSERT_TRUE(stuck.WaitForFrame(
        [&](const Frame& f) { return f.type == FrameType::Dropped && f.unit == *unit; }));
}

TEST_F(SiteServiceTest, AVersion1DesktopStillWorksAndHostileClientsHarmNobody) {
    StartService(Config("lines-waiting=16\n"));
    ServiceClient& writer = Connect(m_users.writer);
    const auto unit = writer.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit.has_value());
    writer.Open(*unit);
    ASSERT_TRUE(writer.WaitForReplayEnd(*unit));

    // An earlier desktop: version 1 only, with the decoder it always had.
    SiteClient old(SshTo(m_users.watcher));
    old.Hello();
    const auto oldUnit = old.WaitForUnit("Demo PBX 2");
    ASSERT_TRUE(oldUnit.has_value()) << old.Errors() << old.DecodeError();
    old.Open(*oldUnit);
    ASSERT_TRUE(old.WaitForFrame([&](const Frame& f) { return f.type == FrameType::State; }));
    old.Line(*oldUnit, "echo old-desktop\r");
    ASSERT_TRUE(old.WaitForData(*oldUnit, "old-desktop\r\nPBX> ")) << old.DecodeError();
    EXPECT_TRUE(old.DecodeError().empty()) << old.DecodeError();

    // Hostile clients straight on the socket: a broken frame, a flood of lines.
    SiteClient broken({"/usr/bin/socat", "-", "UNIX-CONNECT:" + m_socket});
    // Without socat this step is left out and the rest of the test still runs.
    if (broken.Started()) {
        // The lengths are given because the text contains zero bytes, at the first of which the
        // plain constructor would stop.
        broken.SendRaw(std::string("\x01\x00\x00\x00\x0aKESTRUNE\x00\x01", 15) +
                       std::string("\x2a\x00\x00\x00\x00", 5));
        EXPECT_TRUE(
            broken.WaitForFrame([](const Frame& f) { return f.type == FrameType::Goodbye; }));
    }
    // Uses unit 3, so the floods do not mix with the writer's output on unit 1.
    ServiceClient& flood = Connect(m_users.writer);
    const auto floodUnit = flood.WaitForUnit("Demo PBX 3");
    ASSERT_TRUE(floodUnit.has_value());
    flood.Open(*floodUnit);
    ASSERT_TRUE(flood.WaitForReplayEnd(*floodUnit));
    // More lines than may wait for their answers, in one go, as a hostile client sends them.
    std::string lines;
    // 2000 lines against the 16 that may wait. They are gathered in one string and sent together,
    // so the client does not pause for any answer.
    for (int i = 0; i < 2000; ++i) {
        Frame line = ServiceClient::UnitFrame(FrameType::Data, *floodUnit);
        line.bytes = "status\r";
        Remote::AppendFrame(line, lines);
    }
    flood.SendRaw(lines);
    EXPECT_TRUE(flood.WaitForFrame([](const Frame& f) {
        return f.type == FrameType::Goodbye && f.bytes.find("without waiting") != std::string::npos;
    }));
    // Opening and closing in a loop would fill the work record.
    ServiceClient& churn = Connect(m_users.writer);
    const auto churnUnit = churn.WaitForUnit("Demo PBX 3");
    ASSERT_TRUE(churnUnit.has_value());
    std::string churning;
    // 700 rounds make 1400 frames, sent in one go as above.
    for (int i = 0; i < 700; ++i) {
        Remote::AppendFrame(ServiceClient::UnitFrame(FrameType::Open, *churnUnit), churning);
        Remote::AppendFrame(ServiceClient::UnitFrame(FrameType::Close, *churnUnit), churning);
    }
    churn.SendRaw(churning);
    EXPECT_TRUE(churn.WaitForFrame([](const Frame& f) {
        return f.type == FrameType::Goodbye && f.bytes.find("in a minute") != std::string::npos;
    }));
    // The writer on the other unit goes on as before.
    writer.Line(*unit, "echo still-here\r");
    EXPECT_TRUE(writer.WaitForData(*unit, "still-here\r\nPBX> "));
}

TEST_F(SiteServiceTest, ClientsReconnectAfterTheServiceRestarts) {
    StartService(Config());
    {
        // The block ends the reference's life together with the client that clear() destroys.
        ServiceClient& writer = Connect(m_users.writer);
        ASSERT_TRUE(writer.WaitForUnit("Demo PBX 1").has_value());
        StopService();
        // The service's end reaches the client: the session ends, as a lost link does.
        EXPECT_TRUE(PollUntil([&] { return writer.StreamEnded(); }, kLimit));
        m_clients.clear();
    }
    // The SSH server was not touched: its login command finds the new service through the same
    // socket path.
    StartService(Config());
    ServiceClient& again = Connect(m_users.writer);
    const auto unit = again.WaitForUnit("Demo PBX 1");
    ASSERT_TRUE(unit.has_value()) << again.Errors();
    again.Open(*unit);
    ASSERT_TRUE(again.WaitForReplayEnd(*unit));
    again.Line(*unit, "echo after-restart\r");
    EXPECT_TRUE(again.WaitForData(*unit, "after-restart\r\nPBX> "));
}

// A terminal of the desktop program on a site's unit, as the sites' tests drive one.
class Terminal final : public SystemObserver, public ConnectionStateObserver {
public:
    // The receiver owns the text and deletes it. The bytes are counted as unreleased until a call
    // of Take hands them back to the registry.
    void OnSystemData(std::string* text) override {
        std::lock_guard lock(m_mutex);
        m_text += *text;
        m_unreleased += text->size();
        delete text;
    }
    void OnConnectionStateChanged(bool) override {}
    // Returns all text received so far, not just the new part, and releases what came since the
    // last call. With 100 bytes and later 40 more, the calls release 100 and 40, and the second
    // returns 140.
    std::string Take(SystemRegistry& registry, SystemId id) {
        std::size_t bytes = 0;
        std::string text;
        {
            std::lock_guard lock(m_mutex);
            // Takes the count and sets it to zero under the same lock, so no byte is released
            // twice or forgotten.
            std::swap(bytes, m_unreleased);
            text = m_text;
        }
        // Called without the lock, so that data delivered during the call can still enter
        // OnSystemData.
        if (bytes > 0) registry.ReleaseReceived(id, bytes);
        return text;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
    std::size_t m_unreleased = 0;
};

TEST_F(SiteServiceTest, TheDesktopProgramReachesTheServiceAndIsBackAfterItRestarts) {
    const std::string config = Config();
    StartService(config);
    // The program runs "ssh" from PATH: a wrapper stands in for the writer's own ssh
    // configuration (its key, this known_hosts, its user name).
    const std::string bin = m_folder + "/writer-bin";
    ::mkdir(bin.c_str(), 0755);
    // ssh keeps the first value it gets for an option, so the wrapper's options win over those the
    // program passes in "$@". With exec, ssh takes the shell's place, and signals and the exit
    // status are its own.
    std::ofstream(bin + "/ssh")
        << "#!/bin/sh\nunset SSH_AUTH_SOCK\nexec /usr/bin/ssh -F /dev/null -o IdentitiesOnly=yes"
           " -o IdentityFile="
        << m_folder << "/user_key -o UserKnownHostsFile=" << m_folder
        << "/known_hosts -o GlobalKnownHostsFile=/dev/null"
           " -o LogLevel=ERROR -o User="
        << m_users.writer << " \"$@\"\n";
    ::chmod((bin + "/ssh").c_str(), 0755);
    // Put in front, so the wrapper is found before the system's ssh.
    const std::string path = bin + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    ProblemWindow window;
    g_pMainDialog = &window;
    SystemRegistry* registry = SystemRegistry::Instance();
    SiteAddress address;
    address.host = "127.0.0.1";
    address.port = static_cast<std::uint16_t>(m_server->Port());
    Terminal terminal;  // outlives the registry, which may still call it until it goes
    auto site = std::make_unique<RemoteSite>(address);
    // Whatever fails below, the link stops and the registry goes before the window does.
    struct Cleanup {
        std::unique_ptr<RemoteSite>& site;
        // Declared after the window, the terminal and the site, so it is destroyed before them,
        // also when an ASSERT returns early.
        ~Cleanup() {
            site.reset();
            SystemRegistry::DestroyInstance();
            g_pMainDialog = nullptr;
        }
    } cleanup{site};
    site->Start();
    const std::string name = "Demo PBX 1 @ " + SiteLabel(address);
    // Waits for the unit to be listed under its name with the given attached state, and gives no
    // value when the time runs out. With false it needs the unit still listed while the service is
    // away.
    const auto waitForUnit = [&](bool attached) {
        std::optional<SystemId> id;
        PollUntil(
            [&] {
                for (const SystemId candidate : registry->GetSystemIds()) {
                    std::string found;
                    if (registry->GetSystemName(candidate, found) && found == name &&
                        registry->IsSystemAttached(candidate) == attached) {
                        id = candidate;
                    }
                }
                return id.has_value();
            },
            kLimit);
        return id;
    };
    const auto id = waitForUnit(true);
    ASSERT_TRUE(id.has_value()) << (window.Problems().empty() ? std::string("no problem told")
                                                              : window.Problems().front())
                                << m_service->Errors();
    // Set before the unit is opened, so the terminal gets the output from the start.
    registry->SetSystemObserver(*id, &terminal);
    registry->SetConnectionStateObserver(*id, &terminal);
    ASSERT_EQ(registry->OpenSystem(*id), OpenResult::Opened);
    const auto shows = [&](const std::string& text) {
        // Each try goes through Take, so looking for the text also releases the received bytes.
        return PollUntil(
            [&] { return terminal.Take(*registry, *id).find(text) != std::string::npos; }, kLimit);
    };
    const std::string line = "echo before-the-restart\r";
    registry->SendToSystem(*id, line.data(), static_cast<int>(line.size()));
    EXPECT_TRUE(shows("before-the-restart\r\nPBX> "));

    StopService();
    // The loss must have been noticed before the service returns; otherwise the next wait could be
    // met by the old, still attached state.
    EXPECT_TRUE(waitForUnit(false).has_value());
    StartService(config);
    EXPECT_TRUE(waitForUnit(true).has_value());
    // The open terminal carries on with the service that came back.
    const std::string again = "echo after-the-restart\r";
    // A line sent while the terminal is still getting its connection back may go nowhere, so it is
    // sent again about every two seconds until the answer shows. Repeating an echo does no harm,
    // and since Take returns all text, a late answer counts too.
    ASSERT_TRUE(PollUntil(
        [&] {
            registry->SendToSystem(*id, again.data(), static_cast<int>(again.size()));
            return PollUntil(
                [&] {
                    return terminal.Take(*registry, *id).find("after-the-restart\r\nPBX> ") !=
                           std::string::npos;
                },
                std::chrono::seconds(2));
        },
        kLimit));
    registry->CloseSystem(*id);
    registry->SetSystemObserver(*id, nullptr);
}

}  // namespace
