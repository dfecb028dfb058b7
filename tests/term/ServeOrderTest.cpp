// The --serve session in this process on a demo unit, its client this test over two pipes: a unit
// that goes and comes back while the session's main loop is held up (its client reads nothing for
// a while) reaches the client in the order it happened, old bytes, the two State frames, then the
// bytes of the new connection, and no byte is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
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
#include "term/ServeSession.h"
#include "term/SignalGate.h"
#include "unit/SystemRegistry.h"
#include "usb/USBConnection.h"
#include "usb/UsbDriver.h"

namespace {

using namespace std::chrono_literals;
using Remote::Frame;
using Remote::FrameType;

class ServeOrderTest : public ::testing::Test, protected FrameLog {
protected:
    void SetUp() override {
        g_pMainDialog = &events;
        units = PlugInDemoUnits(1);
        registry = SystemRegistry::Instance();
        ASSERT_TRUE(StartUsbDriver(context));
        const std::optional<SystemId> found = WaitForTheOneUnit(*registry);
        ASSERT_TRUE(found);
        id = *found;
        int in[2];
        int out[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(out), 0);
        // A small pipe fills soon: the session's writes then wait for this test to read.
        ::fcntl(out[1], F_SETPIPE_SZ, 4096);
        pipeSize = ::fcntl(out[1], F_GETPIPE_SZ);
        savedInput = ::dup(STDIN_FILENO);
        ASSERT_EQ(::dup2(in[0], STDIN_FILENO), STDIN_FILENO);
        ::close(in[0]);
        toSession = in[1];
        fromSession = out[0];
        sessionOutput = out[1];
        serving = std::thread([this] {
            servingThread = static_cast<pid_t>(::syscall(SYS_gettid));
            ServeSession session(*registry, events, signals, sessionOutput);
            status = session.Run();
        });
    }
    void TearDown() override {
        if (toSession >= 0) ::close(toSession);
        if (serving.joinable()) {
            // Reads on, so that a session held up in a write sees its input end.
            std::thread draining([this] { Read(60s, [] { return false; }); });
            serving.join();
            finished = true;
            draining.join();
        }
        ::close(sessionOutput);
        ::close(fromSession);
        ::dup2(savedInput, STDIN_FILENO);
        ::close(savedInput);
        StopUsbDriver(context);
        SystemRegistry::DestroyInstance();
        g_pMainDialog = nullptr;
    }

    void Send(const Frame& frame) {
        std::string bytes;
        Remote::AppendFrame(frame, bytes);
        ASSERT_EQ(::write(toSession, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Reads and decodes until `done` or the time is up (or, after the end, the stream is empty).
    template <typename Done>
    bool Read(std::chrono::seconds limit, const Done& done) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[65536];
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd ready{fromSession, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                if (finished) return false;
                continue;
            }
            const ssize_t count = ::read(fromSession, buffer, sizeof buffer);
            if (count <= 0) return false;
            Feed(decoder, buffer, static_cast<std::size_t>(count));
        }
        return true;
    }
    // The session's thread waits in a write to this test's pipe (the kernel says which call a
    // thread waits in, and on which descriptor).
    bool SessionWaitsInItsWrite() const {
        return ThreadWaitsInWrite(servingThread.load(), sessionOutput);
    }

    ServeEvents events;
    SignalGate signals;
    std::vector<std::unique_ptr<DemoUnit>> units;
    UsbDriverContext context;
    SystemRegistry* registry = nullptr;
    SystemId id = 0;
    int savedInput = -1;
    int toSession = -1;
    int fromSession = -1;
    int sessionOutput = -1;
    int pipeSize = 0;
    std::thread serving;
    std::atomic<pid_t> servingThread{0};
    int status = -1;
    std::atomic<bool> finished{false};
    Remote::FrameDecoder decoder{Remote::kProtocolVersion};
};

TEST_F(ServeOrderTest, BytesOfANewConnectionComeAfterTheStateFramesAndNoneIsLost) {
    Send(Remote::HelloFrame());
    ASSERT_TRUE(Read(60s, [&] { return HasFrame(FrameType::Unit, 1); }));
    Frame open;
    open.type = FrameType::Open;
    open.unit = 0;
    Send(open);
    ASSERT_TRUE(Read(60s, [&] { return Data().find("PBX> ") != std::string::npos; }));
    const std::size_t mark = frames.size();
    SimulatedUnit& unit = units.front()->Unit();

    // Old bytes, more than the pipe holds and less than the client's credit: the session's main
    // loop waits in its write.
    ASSERT_GT(pipeSize, 0);
    ASSERT_LT(pipeSize, 100000);
    const std::string old(static_cast<std::size_t>(pipeSize) * 2 + 1000, 'o');
    unit.QueueData(old);
    ASSERT_TRUE(unit.WaitForPendingReads(1, 60000));
    ASSERT_TRUE(PollUntil([&] { return SessionWaitsInItsWrite(); }, 60s));
    ASSERT_TRUE(UnitComesBackBehindAHeldLoop(unit, *registry, id));

    ASSERT_TRUE(Read(60s, [&] {
        return HasFrame(FrameType::State, 1, mark) &&
               Data().find("NEW CONNECTION") != std::string::npos;
    }));
    // Data, then one State frame or more (the reader's end and the removal may both say the
    // unit is down) ending with the one that says it is back, then data again.
    std::string beforeDown;
    std::string afterUp;
    std::vector<std::uint32_t> states;
    for (std::size_t i = mark; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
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
    // A status line of the demo unit may come between, but nothing is missing.
    EXPECT_NE(beforeDown.find(old + "tail of the old connection|"), std::string::npos);
    EXPECT_EQ(beforeDown.find("NEW"), std::string::npos);
    EXPECT_EQ(afterUp.rfind("NEW CONNECTION", 0), 0u);
}

}  // namespace
