// The site service in this process on a demo unit, its client this test on the service's socket:
// a unit that goes and comes back while the service's main loop is held up (it waits in a write to
// a full standard error) reaches the client in the order it happened, old bytes, the State
// frames, then the bytes of the new connection, and no byte is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoUnitSteps.h"
#include "FrameLog.h"
#include "PollUntil.h"
#include "ThreadWaits.h"
#include "demo/DemoUnits.h"
#include "remote/FrameCodec.h"
#include "term/ServeEvents.h"
#include "term/SignalGate.h"
#include "term/SiteLog.h"
#include "term/site/AuditLog.h"
#include "term/site/SiteService.h"
#include "term/site/SiteSettings.h"
#include "unit/SystemRegistry.h"
#include "usb/USBConnection.h"
#include "usb/UsbDriver.h"

namespace {

using namespace std::chrono_literals;
using Remote::Frame;
using Remote::FrameType;

// A client of the service's socket that speaks version 2.
class Client : public FrameLog {
public:
    explicit Client(const std::string& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        m_connected =
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return m_connected; }
    void Send(const Frame& frame) const {
        std::string bytes;
        Remote::AppendFrame(frame, bytes);
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads and decodes until `done` or the time is up.
    template <typename Done>
    bool Read(std::chrono::seconds limit, const Done& done) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[65536];
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
            if (count <= 0) return false;
            Feed(m_decoder, buffer, static_cast<std::size_t>(count));
        }
        return true;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    Remote::FrameDecoder m_decoder{Remote::kHighestVersion};
};

class SiteServiceOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Before any thread: the service's loop ends on a signal this test sends.
        ASSERT_TRUE(signals.Install());
        char folderTemplate[] = "/tmp/kestrune-site-order-XXXXXX";
        ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
        folder = folderTemplate;
        const passwd* me = ::getpwuid(::geteuid());
        ASSERT_NE(me, nullptr);
        std::string error;
        ASSERT_TRUE(ParseSiteSettings("write=" + std::string(me->pw_name) + "\n", settings, error))
            << error;
        socketPath = folder + "/site.sock";
        listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listenFd, 16), 0);

        g_pMainDialog = &events;
        units = PlugInDemoUnits(1);
        registry = SystemRegistry::Instance();
        ASSERT_TRUE(StartUsbDriver(context));
        const std::optional<SystemId> found = WaitForTheOneUnit(*registry);
        ASSERT_TRUE(found);
        id = *found;
        log = std::make_unique<SiteLog>(folder);
        audit = std::make_unique<AuditLog>(folder, "test-site");
        serving = std::thread([this] {
            serviceThread = static_cast<pid_t>(::syscall(SYS_gettid));
            SiteService service(*registry, events, signals, listenFd, settings, *log, *audit);
            status = service.Run();
        });
    }
    void TearDown() override {
        DrainErrors();
        if (serving.joinable()) {
            ::kill(::getpid(), SIGTERM);
            serving.join();
        }
        if (listenFd >= 0) ::close(listenFd);
        StopUsbDriver(context);
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

    // Standard error becomes a pipe that nobody reads, full to the brim: the service's next
    // message waits in its write.
    void BlockErrors() {
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        savedErrors = ::dup(STDERR_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[1]);
        errorsRead = pipeFds[0];
        const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
        ::fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
        const std::string filler(4096, 'x');
        while (::write(STDERR_FILENO, filler.data(), filler.size()) > 0) {
        }
        ::fcntl(STDERR_FILENO, F_SETFL, flags);
    }
    void DrainErrors() {
        if (errorsRead < 0) return;
        std::atomic<bool> restored{false};
        std::thread draining([&] {
            char buffer[4096];
            while (!restored) {
                pollfd ready{errorsRead, POLLIN, 0};
                if (::poll(&ready, 1, 20) > 0 && ::read(errorsRead, buffer, sizeof buffer) <= 0) {
                    break;
                }
            }
        });
        // The service's write that waits gets through; what follows goes to the old stderr.
        ASSERT_TRUE(PollUntil([&] { return !InWriteToErrors(); }, 60s));
        ::dup2(savedErrors, STDERR_FILENO);
        ::close(savedErrors);
        restored = true;
        draining.join();
        ::close(errorsRead);
        errorsRead = -1;
    }
    // The service's thread waits in a write to standard error.
    bool InWriteToErrors() const { return ThreadWaitsInWrite(serviceThread.load(), STDERR_FILENO); }

    SignalGate signals;
    ServeEvents events;
    SiteSettings settings;
    std::string folder;
    std::string socketPath;
    int listenFd = -1;
    std::vector<std::unique_ptr<DemoUnit>> units;
    UsbDriverContext context;
    SystemRegistry* registry = nullptr;
    SystemId id = 0;
    std::unique_ptr<SiteLog> log;
    std::unique_ptr<AuditLog> audit;
    std::thread serving;
    std::atomic<pid_t> serviceThread{0};
    int status = -1;
    int savedErrors = -1;
    int errorsRead = -1;
};

TEST_F(SiteServiceOrderTest, BytesOfANewConnectionComeAfterTheStateFramesAndNoneIsLost) {
    Client client(socketPath);
    ASSERT_TRUE(client.Connected());
    client.Send(Remote::HelloFrame());
    ASSERT_TRUE(client.Read(60s, [&] { return client.HasFrame(FrameType::Unit, 1); }));
    Frame open;
    open.type = FrameType::Open;
    open.unit = 0;
    client.Send(open);
    Frame credit;
    credit.type = FrameType::Credit;
    credit.unit = 0;
    credit.value = 1024 * 1024;
    client.Send(credit);
    // Opened: its State frame goes out with the replay.
    ASSERT_TRUE(client.Read(60s, [&] { return client.HasFrame(FrameType::State, 1); }));
    const std::size_t mark = client.frames.size();
    SimulatedUnit& unit = units.front()->Unit();

    // A second client breaks the protocol: the service's message about it waits in its write.
    BlockErrors();
    Client rude(socketPath);
    ASSERT_TRUE(rude.Connected());
    rude.Send(Remote::HelloFrame());
    Frame siteOnly;
    siteOnly.type = FrameType::Unit;
    rude.Send(siteOnly);
    ASSERT_TRUE(PollUntil([&] { return InWriteToErrors(); }, 60s));

    ASSERT_TRUE(UnitComesBackBehindAHeldLoop(unit, *registry, id));
    ASSERT_TRUE(InWriteToErrors()) << "the service's loop went on too early";

    DrainErrors();
    ASSERT_TRUE(client.Read(60s, [&] {
        return client.HasFrame(FrameType::State, 1, mark) &&
               client.Data().find("NEW CONNECTION") != std::string::npos;
    }));
    // Data, then one State frame or more (the reader's end and the removal may both say the unit
    // is down) ending with the one that says it is back, then data again.
    std::string beforeDown;
    std::string afterUp;
    std::vector<std::uint32_t> states;
    for (std::size_t i = mark; i < client.frames.size(); ++i) {
        const Frame& frame = client.frames[i];
        if (frame.type == FrameType::State) {
            EXPECT_TRUE(afterUp.empty()) << "a State frame after the new connection's bytes";
            states.push_back(frame.value);
        } else if (frame.type == FrameType::Data) {
            (states.empty() ? beforeDown : afterUp) += frame.bytes;
            EXPECT_TRUE(states.empty() || states.back() == 1) << "bytes while the unit was away";
        }
    }
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), 0u);
    EXPECT_EQ(states.back(), 1u);
    EXPECT_NE(beforeDown.find("tail of the old connection|"), std::string::npos);
    EXPECT_EQ(beforeDown.find("NEW"), std::string::npos);
    EXPECT_EQ(afterUp.rfind("NEW CONNECTION", 0), 0u);
}

}  // namespace
