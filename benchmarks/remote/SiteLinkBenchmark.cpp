// A site's unit over loopback ssh: a real sshd on 127.0.0.1 (throw-away keys, as the tests'),
// kestrune-term --serve on a demo unit at the far end, the desktop side's RemoteSite and the
// registry at this end, read the way a terminal reads (what is handed over is released) and
// captured with the capture rules. Prints the rate kept while the unit streams at USB full
// speed's rate, whether every byte arrived in order and was captured, and the time from a typed
// line to its echo, median and longest over 100 lines. Needs root and openssh-server.
// Run: <build>/benchmarks/remote/site_link_benchmark [seconds, default 10]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PollUntil.h"
#include "SshServer.h"
#include "demo/StreamText.h"
#include "sites/RemoteSite.h"
#include "term/TermCapture.h"
#include "unit/SystemRegistry.h"
#include "usb/UnitListWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kFullSpeedRate = 1216000;

class Terminal final : public SystemObserver, public ConnectionStateObserver {
public:
    void OnSystemData(std::string* text) override {
        std::lock_guard lock(m_mutex);
        m_text += *text;
        delete text;
    }
    void OnConnectionStateChanged(bool) override {}
    // What has come since the last take.
    std::string Take() {
        std::lock_guard lock(m_mutex);
        std::string taken;
        std::swap(taken, m_text);
        return taken;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

class QuietWindow final : public UnitListWindow {
public:
    void PostSystemsChanged() override {}
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string folder = SshServer::MakeFolder();
    SshServer server(folder, std::string(KESTRUNE_TERM_PATH) + " --serve --simulate=1");
    if (!server.Start()) {
        std::printf("site_link_benchmark: %s\n", server.Failure().c_str());
        return 1;
    }
    server.TrustHostKey();
    const std::string path = SshServer::ClientFolder(folder) + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    QuietWindow window;
    g_pMainDialog = &window;
    SystemRegistry* registry = SystemRegistry::Instance();
    SiteAddress address;
    address.host = "127.0.0.1";
    address.port = static_cast<std::uint16_t>(server.Port());
    RemoteSite site(address);
    site.Start();
    const std::string name = "Demo PBX 1 @ " + SiteLabel(address);
    SystemId id = 0;
    if (!PollUntil(
            [&] {
                for (const SystemId candidate : registry->GetSystemIds()) {
                    std::string found;
                    if (registry->GetSystemName(candidate, found) && found == name) id = candidate;
                }
                return id != 0;
            },
            std::chrono::seconds(30))) {
        std::printf("site_link_benchmark: the site's unit did not come\n");
        return 1;
    }
    Terminal terminal;
    registry->SetSystemObserver(id, &terminal);
    registry->SetConnectionStateObserver(id, &terminal);
    registry->OpenSystem(id);
    std::string shown;
    const auto readUntil = [&](const std::string& text, std::size_t from) {
        return PollUntil(
            [&] {
                const std::string taken = terminal.Take();
                registry->ReleaseReceived(id, taken.size());
                shown += taken;
                return shown.find(text, from) != std::string::npos;
            },
            std::chrono::seconds(30));
    };
    const auto send = [&](const std::string& line) {
        registry->SendToSystem(id, line.data(), static_cast<int>(line.size()));
    };
    readUntil("PBX> ", 0);

    // Typed line to echo.
    std::vector<double> echoes;
    for (int i = 0; i < 100; ++i) {
        const std::string word = "ping" + std::to_string(i);
        const std::size_t from = shown.size();
        const Clock::time_point sent = Clock::now();
        send("echo " + word + "\r");
        if (!readUntil(word + "\r\nPBX> ", from)) break;
        echoes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    std::sort(echoes.begin(), echoes.end());

    // The full-speed stream, shown and captured.
    const std::string capturePath = folder + "/capture.txt";
    CaptureFile capture;
    std::string error;
    StartTermCapture(capture, capturePath, true, {}, error);
    send("stream " + std::to_string(kFullSpeedRate) + "\r");
    readUntil("Streaming.\r\nPBX> ", 0);
    const std::size_t streamStart = shown.find("Streaming.\r\nPBX> ") + 17;
    shown.erase(0, streamStart);
    capture.Append(shown, 0, error);
    std::uint64_t received = shown.size();
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        const std::string taken = terminal.Take();
        registry->ReleaseReceived(id, taken.size());
        capture.Append(taken, 0, error);
        shown += taken;
        received += taken.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a window's pace of batches
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    send("stream 0\r");
    StopTermCapture(capture, error);

    // Whole and in order: the stream is the demo unit's numbered text from its start.
    std::string expected(shown.size(), '\0');
    StreamText reference;
    reference.Fill(expected.data(), static_cast<std::uint32_t>(expected.size()));
    const std::size_t lineFeeds =
        static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n'));
    std::FILE* file = std::fopen(capturePath.c_str(), "rb");
    long captured = -1;
    if (file != nullptr) {
        std::fseek(file, 0, SEEK_END);
        captured = std::ftell(file);
        std::fclose(file);
    }

    std::printf("site over loopback ssh, demo unit at %llu B/s for %d s\n",
                static_cast<unsigned long long>(kFullSpeedRate), seconds);
    std::printf(
        "  shown: %.0f B/s (%.1f%% of the rate), %llu bytes, in order and whole: %s\n",
        static_cast<double>(received) / elapsed,
        100.0 * static_cast<double>(received) / elapsed / static_cast<double>(kFullSpeedRate),
        static_cast<unsigned long long>(received), shown == expected ? "yes" : "NO");
    std::printf("  captured: %ld bytes, expected %zu (each LF as CR LF): %s\n", captured,
                shown.size() + lineFeeds,
                captured == static_cast<long>(shown.size() + lineFeeds) ? "whole" : "NOT whole");
    if (!echoes.empty()) {
        std::printf("  typed line to echo over %zu lines: median %.2f ms, longest %.2f ms\n",
                    echoes.size(), echoes[echoes.size() / 2], echoes.back());
    }
    registry->CloseSystem(id);
    site.Stop();
    SystemRegistry::DestroyInstance();
    g_pMainDialog = nullptr;
    server.Kill();
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
