/*
 * Runs sshd as a child process on a loopback port, with its keys, configuration and log in one
 * folder that several servers can share. Start makes the keys if they are missing, picks a port,
 * writes the configuration and polls until a connection succeeds. Kill ends the sessions and the
 * listener but keeps the port and the files, so a later Start comes back as the same server to its
 * clients. TrustHostKey writes an entry for the chosen port, so it has to follow Start. When Start
 * gives up, it leaves the reason in m_failure.
 */
#include "SshServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "PollUntil.h"

namespace {

// An absolute path is needed twice over: execl searches no PATH, and sshd refuses to run when
// called by a relative one.
constexpr char kSshd[] = "/usr/sbin/sshd";

// Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one. The
// socket is closed again so that sshd can bind the port itself. Gives 0 if either call fails.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Runs a program without a shell, so an empty argument (the passphrase after -N) arrives as it is.
// Gives the exit code, 127 if the program cannot be executed, or -1 if a signal ended it. execv
// wants writable strings, hence the copy, which must not change once argv points into it.
int Run(const std::vector<std::string>& command) {
    std::vector<std::string> copy = command;
    std::vector<char*> argv;
    for (std::string& argument : copy) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Children of `parent` (sshd's sessions), from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        // atoi gives 0 for entries that are not processes, such as "self" or "meminfo".
        if (pid <= 0) continue;
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The name in parentheses may itself hold spaces or a ')', so fields are counted from the
        // last one. In "812 (sshd) S 790 ..." close + 2 lands on the S, and the next field, 790,
        // is the parent. A process that ended since readdir reads as empty text and is skipped.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) children.push_back(pid);
    }
    ::closedir(proc);
    return children;
}

}  // namespace

SshServer::SshServer(std::string folder, std::string forcedCommand)
    : m_folder(std::move(folder)), m_command(std::move(forcedCommand)) {}

SshServer::~SshServer() { Kill(); }

std::string SshServer::MakeFolder() {
    std::string folder = "/tmp/kestrune-sshd.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return {};
    ::chmod(folder.c_str(), 0755);
    return folder;
}

bool SshServer::MakeKeys() {
    // user_key is made last, so finding it means host_key exists too. Returning here also keeps a
    // second server or a restart from emptying known_hosts or overwriting an authorized_keys that
    // a test has replaced.
    if (::access((m_folder + "/user_key").c_str(), R_OK) == 0) return true;
    for (const char* key : {"host_key", "user_key"}) {
        if (Run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "kestrune-test",
                 "-f", m_folder + "/" + key}) != 0) {
            m_failure = "ssh-keygen failed";
            return false;
        }
    }
    std::ofstream(m_folder + "/authorized_keys") << ReadFile(m_folder + "/user_key.pub");
    std::ofstream(m_folder + "/known_hosts");
    ::mkdir(ClientFolder(m_folder).c_str(), 0755);
    const std::string wrapper = ClientFolder(m_folder) + "/ssh";
    // The user's own options, as ~/.ssh/config would give them: this key, this known_hosts.
    std::ofstream(wrapper) << "#!/bin/sh\n"
                              "unset SSH_AUTH_SOCK\n"
                              "exec /usr/bin/ssh -F /dev/null -o IdentitiesOnly=yes"
                              " -o IdentityFile="
                           << m_folder << "/user_key -o UserKnownHostsFile=" << m_folder
                           << "/known_hosts -o GlobalKnownHostsFile=/dev/null -o LogLevel=ERROR"
                              " -o User=root \"$@\"\n";
    ::chmod(wrapper.c_str(), 0755);
    return true;
}

bool SshServer::TrustHostKey() {
    const std::string key = ReadFile(m_folder + "/host_key.pub");
    const std::size_t comment = key.rfind(' ');
    std::ofstream(m_folder + "/known_hosts", std::ios::app)
        << "[127.0.0.1]:" << m_port << " " << key.substr(0, comment) << "\n";
    return true;
}

bool SshServer::Start() {
    if (::geteuid() != 0) {
        m_failure = "sshd needs root to start";
        return false;
    }
    if (::access(kSshd, X_OK) != 0) {
        m_failure = "no sshd (install openssh-server)";
        return false;
    }
    if (m_folder.empty() || !MakeKeys()) {
        if (m_failure.empty()) m_failure = "no folder for the keys";
        return false;
    }
    // Chosen on the first start only: a restart must use the same port, or clients and the
    // known_hosts entry would point at the old one.
    if (m_port == 0) m_port = FreePort();
    // sshd's privilege separation wants this folder; it holds nothing.
    ::mkdir("/run/sshd", 0755);
    // The port in the name keeps servers that share the folder from overwriting each other's
    // configuration.
    const std::string config = m_folder + "/sshd_config." + std::to_string(m_port);
    std::ofstream(config) << "Port " << m_port << "\nListenAddress 127.0.0.1\nHostKey " << m_folder
                          << "/host_key\nPidFile none\nAuthorizedKeysFile " << m_folder
                          << "/authorized_keys\nStrictModes no\nUsePAM no\n"
                             "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                             "PermitRootLogin prohibit-password\nPubkeyAuthentication yes\n"
                             "LogLevel ERROR\nForceCommand "
                          << m_command << "\n";
    m_pid = ::fork();
    if (m_pid == 0) {
        ::setsid();
        // The readiness probe's connections and the like go to a log, not the test's output. Nor
        // may sshd hold the test's output open: ctest waits for that pipe to close, so a test
        // killed at its time-out would hang the whole run while its sshd lived on.
        const std::string log = m_folder + "/sshd.log";
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
        if (logFd >= 0) {
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
        }
        ::execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    // Polling also stops when sshd exits, for instance over a bad configuration, instead of using
    // up the 20 seconds. Because of that a true result does not yet mean it is up, and the
    // connection is tried once more below.
    const bool up =
        PollUntil([&] { return Accepts(m_port) || ::waitpid(m_pid, &raw, WNOHANG) == m_pid; },
                  std::chrono::seconds(20));
    if (!up || !Accepts(m_port)) {
        m_failure = "sshd did not start";
        Kill();
        return false;
    }
    return true;
}

void SshServer::Kill() {
    // Makes a second call harmless, such as the destructor's after a test's own Kill. The sessions
    // must be looked up while the listener lives: once it is gone they get another parent and
    // ChildrenOf no longer finds them.
    if (m_pid <= 0) return;
    // The sessions first: a killed listener alone leaves its sessions running.
    for (const pid_t session : ChildrenOf(m_pid)) ::kill(session, SIGKILL);
    ::kill(m_pid, SIGKILL);
    int raw = 0;
    ::waitpid(m_pid, &raw, 0);
    // Reaped by now, so the number may be given to another process and must not be signalled
    // again.
    m_pid = -1;
}
