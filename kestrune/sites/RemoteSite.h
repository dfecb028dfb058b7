// One site: the system's ssh runs `kestrune-term --serve` there, and the site's units join the
// registry as "NAME @ SITE" with a RemoteUnitDevice each, the way the USB arrival callback adds
// local units. A lost link marks them absent and is made again with back-off (1 s doubling to
// 30 s); a site that cannot be reached is reported once with ssh's own reason. Everything runs
// on the site's own thread: nothing here blocks the window thread.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WakeUp.h"
#include "remote/FrameCodec.h"
#include "sites/FrameOutbox.h"
#include "sites/SiteAddress.h"

class RemoteUnitDevice;
struct DeviceNode;

class RemoteSite {
public:
    static constexpr int kFirstRetrySeconds = 1;
    static constexpr int kLastRetrySeconds = 30;
    // A site with more is broken or hostile: each unit stays in the registry for the run.
    static constexpr std::size_t kMostUnits = 1024;

    explicit RemoteSite(SiteAddress address);
    ~RemoteSite();  // Stop
    RemoteSite(const RemoteSite&) = delete;
    RemoteSite& operator=(const RemoteSite&) = delete;

    const std::string& Label() const { return m_label; }
    // Before Start, for a one-off listing that says itself why a site was not reached: a
    // problem is kept for LastProblem but not reported (no "keeps trying" there).
    void KeepProblemsQuiet() { m_quiet = true; }
    void Start();
    // Ends the link and marks the site's units absent; returns once the site's thread has ended.
    void Stop();
    // Whether the link is up now (the site has greeted); for --list and the tests.
    bool Connected() const;
    // Links made so far, greeted or not.
    int Attempts() const;
    // Why the last link that failed before a greeting failed (ssh's reason); empty when none did.
    std::string LastProblem() const;

private:
    struct FarUnit {
        std::string name;
        RemoteUnitDevice* device = nullptr;  // null while the unit is away
        DeviceNode* node = nullptr;
    };
    struct SessionEnd {
        bool greeted = false;
        std::string reason;
    };

    void Run();
    SessionEnd RunSession();
    // False when the session must end (`reason` says why).
    bool OnFrame(const Remote::Frame& frame, std::string& reason);
    void UnitPresent(std::uint32_t number, const std::string& name);
    void UnitAway(std::uint32_t number);
    void AllUnitsAway();
    bool WaitBeforeRetry(int seconds);  // false once stopping
    void Report(const std::string& reason);

    const SiteAddress m_address;
    const std::string m_label;
    std::thread m_thread;
    Platform::WakeUp m_stop;  // signalled once stopping

    mutable std::mutex m_mutex;  // guards what follows
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_connected = false;
    int m_attempts = 0;
    std::string m_lastProblem;

    // The site's thread only.
    std::map<std::uint32_t, FarUnit> m_units;
    std::shared_ptr<FrameOutbox> m_outbox;
    std::string m_lastReported;
    bool m_everConnected = false;
    bool m_quiet = false;  // set before the site's thread starts
};
