// The site service over loopback ssh: a real sshd on 127.0.0.1 (throw-away keys, as the tests'),
// kestrune-term --site on demo units behind it and clients that speak version 2 and keep up
// (they grant credit back for every byte at once). Prints, for one unit streaming at USB full
// speed's rate to 1, 4 and 16 clients: the rate each client shows, the service's CPU per 20 MB
// of the unit's output, the time from Open to the first byte (the replay) and the memory each
// client costs the service; then for 1, 4 and 16 units streaming at once: the service's CPU per
// 20 MB per unit while it only logs them, and while it logs and serves them to a client.
// Needs root and openssh-server.
// Run: <build>/benchmarks/remote/site_service_benchmark [seconds per figure, default 8]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PollUntil.h"
#include "SshServer.h"
#include "remote/FrameCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kFullSpeedRate = 1216000;
// Decimal megabytes, so 20,000,000 bytes, as a double to keep the CPU figure's arithmetic out of
// integers.
constexpr double k20MB = 20.0 * 1000 * 1000;

// Starts command in a child process and returns its pid, or -1 when a pipe or the fork fails. A
// non-null input receives the write end of a pipe to the child's standard input, a non-null output
// the read end of one from its standard output; the caller owns both ends and the duty to reap the
// child. command[0] has to be a path, because execv does not search PATH. A failed exec shows only
// as exit status 127.
pid_t Spawn(const std::vector<std::string>& command, int* input, int* output) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (input != nullptr && ::pipe(in) != 0) return -1;
    if (output != nullptr && ::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        if (input != nullptr) ::dup2(in[0], STDIN_FILENO);
        if (output != nullptr) ::dup2(out[1], STDOUT_FILENO);
        // Streams the caller did not ask for go to /dev/null, so the child neither reads the
        // terminal nor writes into the printed figures.
        const int null = ::open("/dev/null", O_RDWR);
        if (input == nullptr) ::dup2(null, STDIN_FILENO);
        if (output == nullptr) ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Drops the pipe ends inherited from this process, those of earlier clients among them. A
        // copy of another client's write end held open here would keep that client's ssh from
        // seeing end of input.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        // execv takes pointers to mutable characters, so the arguments are copied; the copy must
        // outlive argv, which only points into it.
        std::vector<std::string> copy = command;
        std::vector<char*> argv;
        for (std::string& argument : copy) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent gives up the child's ends. Were out[1] kept open here, a read of the output would
    // never report end of file after the child exits.
    if (input != nullptr) {
        ::close(in[0]);
        *input = in[1];
    }
    if (output != nullptr) {
        ::close(out[1]);
        *output = out[0];
    }
    return pid;
}

// CPU seconds (user and system) the process has used so far.
double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so parsing starts after the last closing one. Skipping two characters, the
    // parenthesis and the space, makes the first token read field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks per second, 250 and
    // 50 give 3.0 s, and differences smaller than 0.01 s cannot be seen.
    for (int i = 3; i <= 15; ++i) {
        fields >> field;
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Resident memory from the VmRSS line of the process's status, or -1 when the line cannot be
// found. atol skips the blanks after the six-character label and stops before the unit.
long ResidentKiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// A desktop that keeps up: counts what each unit sends and grants it back at once.
class Client {
public:
    // The process comes first because the reader thread needs m_output. The greeting goes out
    // last, with the reader already waiting for the answer.
    explicit Client(const std::vector<std::string>& ssh) {
        m_pid = Spawn(ssh, &m_input, &m_output);
        m_reader = std::thread([this] { Read(); });
        Send(Remote::HelloFrame(Remote::kHighestVersion));
    }
    ~Client() {
        ::close(m_input);
        ::kill(m_pid, SIGTERM);
        // The reader leaves its loop once ssh has exited and its end of the pipe is closed.
        // m_output is closed only after this join, so the thread never reads from a closed or
        // reused descriptor.
        m_reader.join();
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_output);
    }
    // Writes one whole frame, going on after partial writes. The calling thread and the reader
    // both write to m_input, so the lock is held for the whole frame; otherwise a credit could
    // land in the middle of it. A failed write abandons the rest silently.
    void Send(const Remote::Frame& frame) {
        std::string bytes;
        Remote::AppendFrame(frame, bytes);
        std::lock_guard lock(m_writeMutex);
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t written = ::write(m_input, bytes.data() + done, bytes.size() - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }
    // Start time and flag are set before the frame is sent, so the answer's first byte is timed
    // from this call. There is one flag for the whole client, not one per unit.
    void Open(std::uint32_t unit) {
        m_opened = Clock::now();
        m_firstByte = false;
        Send(Frame(Remote::FrameType::Open, unit));
    }
    void Line(std::uint32_t unit, const std::string& line) {
        Remote::Frame frame = Frame(Remote::FrameType::Data, unit);
        frame.bytes = line;
        Send(frame);
    }
    // Live Data bytes summed over all units; replayed bytes are left out.
    std::uint64_t Received() const { return m_received; }
    int Units() const { return m_units; }
    bool FirstByteCame() const { return m_firstByte; }
    // True after a Dropped or a Goodbye frame, and never reset.
    bool Dropped() const { return m_dropped; }
    double FirstByteMs() const { return m_firstByteMs; }

private:
    static Remote::Frame Frame(Remote::FrameType type, std::uint32_t unit) {
        Remote::Frame frame;
        frame.type = type;
        frame.unit = unit;
        return frame;
    }
    // Runs on the reader thread until end of file, a read error or a broken stream. One read may
    // hold many frames or part of one; the decoder keeps the state between reads.
    void Read() {
        Remote::FrameDecoder decoder(Remote::kHighestVersion);
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t count = ::read(m_output, buffer.data(), buffer.size());
            if (count <= 0) return;
            decoder.Feed(buffer.data(), static_cast<std::size_t>(count));
            // Grants for all frames of one read are gathered here and written together. Data
            // frames of 4096 and 100 bytes give two Credit frames, of 4096 and 100, in one go.
            std::string credit;
            while (auto frame = decoder.Next()) {
                if (frame->type == Remote::FrameType::Unit) ++m_units;
                if (frame->type == Remote::FrameType::Dropped ||
                    frame->type == Remote::FrameType::Goodbye) {
                    m_dropped = true;
                }
                const bool bytes = frame->type == Remote::FrameType::Data ||
                                   frame->type == Remote::FrameType::Replay;
                if (!bytes || frame->bytes.empty()) continue;
                if (!m_firstByte) {
                    // The latency is stored before the flag, so a thread that sees FirstByteCame()
                    // return true also reads the finished figure.
                    m_firstByteMs =
                        std::chrono::duration<double, std::milli>(Clock::now() - m_opened).count();
                    m_firstByte = true;
                }
                // A replay is granted back like live data but not counted, so the rates reflect
                // only what streams.
                if (frame->type == Remote::FrameType::Data) m_received += frame->bytes.size();
                Remote::Frame grant = Frame(Remote::FrameType::Credit, frame->unit);
                grant.value = static_cast<std::uint32_t>(frame->bytes.size());
                Remote::AppendFrame(grant, credit);
            }
            if (!credit.empty()) {
                std::lock_guard lock(m_writeMutex);
                for (std::size_t done = 0; done < credit.size();) {
                    const ssize_t written =
                        ::write(m_input, credit.data() + done, credit.size() - done);
                    if (written <= 0) break;
                    done += static_cast<std::size_t>(written);
                }
            }
            // Checked after the decoded frames are handled, so those that came before the damage
            // are still counted and granted.
            if (decoder.Broken()) return;
        }
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::mutex m_writeMutex;
    std::thread m_reader;
    std::atomic<std::uint64_t> m_received{0};
    std::atomic<int> m_units{0};
    std::atomic<bool> m_firstByte{false};
    std::atomic<bool> m_dropped{false};
    std::atomic<double> m_firstByteMs{0};
    Clock::time_point m_opened;
};

// One run of the service, alive as long as the object. Every instance uses the same socket,
// configuration and log paths in the folder, so two must not exist at once.
class Site {
public:
    Site(const std::string& folder, int units) : m_folder(folder) {
        ::mkdir((folder + "/log").c_str(), 0755);
        // Logs of the previous instance would otherwise count towards LoggedBytes().
        std::system(("rm -f '" + folder + "'/log/*").c_str());
        std::ofstream(folder + "/site.conf") << "write=root\nsocket-group=root\n";
        // The shell only redirects the error output and then replaces itself with the service
        // through exec. m_pid is therefore the service's own pid, which the CPU and memory
        // readings and the SIGTERM rely on.
        m_pid = Spawn(
            {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>'" + folder + "/site.err'", KESTRUNE_TERM_PATH,
             "--site", "--simulate=" + std::to_string(units), "--socket=" + folder + "/site.sock",
             "--config=" + folder + "/site.conf", "--log-all=" + folder + "/log"},
            nullptr, nullptr);
        PollUntil(
            [&] {
                struct stat info {};
                return ::stat((folder + "/site.sock").c_str(), &info) == 0;
            },
            std::chrono::seconds(20));
        // The demo units' banners are in before anything is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Site() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t Pid() const { return m_pid; }
    // Total size of the demo units' logs so far, or 0 when nothing can be read. Callers take the
    // difference of two calls.
    std::uint64_t LoggedBytes() const {
        std::uint64_t total = 0;
        const std::string command = "cat '" + m_folder + "'/log/Demo*.log 2>/dev/null | wc -c";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe != nullptr) {
            unsigned long long count = 0;
            if (std::fscanf(pipe, "%llu", &count) == 1) total = count;
            ::pclose(pipe);
        }
        return total;
    }

private:
    std::string m_folder;
    pid_t m_pid = -1;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 8;
    ::signal(SIGPIPE, SIG_IGN);
    const std::string folder = SshServer::MakeFolder();
    // Each ssh login runs the relay that connects to the site's socket. The path must match the
    // one Site passes to the service; sshd itself stays up while sites come and go.
    SshServer server(
        folder, std::string(KESTRUNE_TERM_PATH) + " --serve --socket=" + folder + "/site.sock");
    if (!server.Start()) {
        std::printf("site_service_benchmark: %s\n", server.Failure().c_str());
        return 1;
    }
    server.TrustHostKey();
    // The full path is needed by Spawn, and -T asks for no terminal, which could alter the binary
    // frames.
    const std::vector<std::string> ssh = {SshServer::ClientFolder(folder) + "/ssh", "-T", "-p",
                                          std::to_string(server.Port()), "127.0.0.1"};
    // Samples CPU and the byte counter around a sleep and returns the bytes moved. With 0.4 s of
    // CPU for 9,728,000 bytes, cpuPer20MB is 0.4 / 9,728,000 * 20,000,000, about 0.82 s. When
    // nothing moved it is 0, which avoids a division by zero.
    const auto measure = [&](pid_t pid, const std::function<std::uint64_t()>& bytes,
                             double& cpuPer20MB, double& elapsed) {
        const double cpuBefore = CpuSeconds(pid);
        const std::uint64_t bytesBefore = bytes();
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSeconds(pid) - cpuBefore;
        const std::uint64_t moved = bytes() - bytesBefore;
        cpuPer20MB = moved > 0 ? cpu / static_cast<double>(moved) * k20MB : 0;
        return moved;
    };

    std::printf("site service over loopback ssh, %d s per figure, demo units at %llu B/s\n",
                seconds, static_cast<unsigned long long>(kFullSpeedRate));
    std::printf("one unit to many clients:\n");
    for (const int count : {1, 4, 16}) {
        Site site(folder, 1);
        // The baseline has to be read before any client connects. If 16 clients raise it from
        // 10,000 to 11,600 KiB, each is charged 100 KiB.
        const long idleKiB = ResidentKiB(site.Pid());
        std::vector<std::unique_ptr<Client>> clients;
        // One at a time: sshd turns away some of many logins at once (MaxStartups).
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<Client>(ssh));
            PollUntil([&] { return clients.back()->Units() >= 1; }, std::chrono::seconds(60));
        }
        std::vector<double> latencies;
        // Units are opened in turn, each client waiting for its first byte, so one client's replay
        // does not overlap the timing of the next. The front client opens first and so can type
        // the stream command below.
        for (auto& client : clients) {
            client->Open(0);
            PollUntil([&] { return client->FirstByteCame(); }, std::chrono::seconds(30));
            latencies.push_back(client->FirstByteMs());
        }
        std::sort(latencies.begin(), latencies.end());
        const long attachedKiB = ResidentKiB(site.Pid());
        clients.front()->Line(0, "stream " + std::to_string(kFullSpeedRate) + "\r");
        // Lets the stream settle before the counters are sampled.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::vector<std::uint64_t> before;
        for (auto& client : clients) before.push_back(client->Received());
        double cpuPer20MB = 0, elapsed = 0;
        // The unit's output is what the holder (the first client, which holds it back) gets.
        measure(
            site.Pid(), [&] { return clients.front()->Received(); }, cpuPer20MB, elapsed);
        double slowest = 1e18, fastest = 0;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const double rate = static_cast<double>(clients[i]->Received() - before[i]) / elapsed;
            slowest = std::min(slowest, rate);
            fastest = std::max(fastest, rate);
        }
        // Read while the unit still streams, so buffers in use for the clients are included.
        const long streamingKiB = ResidentKiB(site.Pid());
        const auto dropped = std::count_if(clients.begin(), clients.end(),
                                           [](const auto& client) { return client->Dropped(); });
        clients.front()->Line(0, "stream 0\r");
        std::printf(
            "  %2d clients: each shows %.0f-%.0f B/s (%.1f%%-%.1f%% of the rate); service CPU "
            "%.3f s per 20 MB; Open to first byte median %.1f ms, longest %.1f ms; memory per "
            "client %.0f KiB attached, %.0f KiB streaming; %d dropped\n",
            count, slowest, fastest, 100.0 * slowest / kFullSpeedRate,
            100.0 * fastest / kFullSpeedRate, cpuPer20MB, latencies[latencies.size() / 2],
            latencies.back(), static_cast<double>(attachedKiB - idleKiB) / count,
            static_cast<double>(streamingKiB - idleKiB) / count, static_cast<int>(dropped));
    }

    std::printf("many units streaming at once, CPU of the service per 20 MB per unit:\n");
    for (const int units : {1, 4, 16}) {
        Site site(folder, units);
        double logOnly = 0, served = 0, elapsed = 0;
        std::uint64_t loggedMoved = 0, servedMoved = 0;
        {
            // The inner scope ends this client's connection before the log-only figure is taken,
            // while the site and its streaming units live on.
            Client starter(ssh);
            PollUntil([&] { return starter.Units() >= units; }, std::chrono::seconds(60));
            for (int unit = 0; unit < units; ++unit) {
                starter.Open(static_cast<std::uint32_t>(unit));
                starter.Line(static_cast<std::uint32_t>(unit),
                             "stream " + std::to_string(kFullSpeedRate) + "\r");
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
            // Received() adds up all units, so the CPU is already spread over their joint output:
            // four units at full rate for 8 s move 38,912,000 bytes.
            servedMoved = measure(
                site.Pid(), [&] { return starter.Received(); }, served, elapsed);
        }
        // The client has gone; the units stream on into the log alone.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // Same service and same streams, but the bytes now come from the logs, as no client is
        // there to count them. This call overwrites elapsed, so the logged rate below uses its
        // duration and the served rate the nominal seconds.
        loggedMoved = measure(
            site.Pid(), [&] { return site.LoggedBytes(); }, logOnly, elapsed);
        std::printf(
            "  %2d units: logging only %.3f s (%.0f B/s logged per unit); logging and serving "
            "%.3f s (%.0f B/s served per unit)\n",
            units, logOnly, static_cast<double>(loggedMoved) / elapsed / units, served,
            static_cast<double>(servedMoved) / seconds / units);
    }
    server.Kill();
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
