// One site, the sites transport's source (transport/UnitSource.h): the system's ssh runs
// `kestrune-term --serve` there, and the site's units join the registry as "NAME @ SITE" with a
// RemoteUnitDevice each, as the USB arrival callback adds local units. A session that ends (a lost
// link, a site that breaks the protocol or a bound, a site that does not greet in time) marks them
// absent, and the link is made again with back-off (1 s doubling to 30 s); each reason is reported
// once. A site can neither pile up units, names or memory in the desktop nor keep it busy: past the
// bounds below the session ends. Everything runs on the site's own thread: nothing here blocks the
// window thread.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/WakeUp.h"
#include "remote/FrameCodec.h"
#include "sites/FrameOutbox.h"
#include "sites/SiteAddress.h"
#include "usb/DeviceNode.h"

class RemoteUnitDevice;

// How long the site's thread waits; the tests shorten it.
struct SiteTiming {
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds lastRetry{30000};
    // From ssh's start to the site's greeting (ssh itself gives up connecting after 10 s).
    std::chrono::milliseconds greeting{30000};
};

class RemoteSite {
public:
    // A site with more is broken or hostile: each unit stays in the registry for the run.
    static constexpr std::size_t kMostUnits = 1024;
    // Different unit names one site may bring to the registry in a run (renames included).
    static constexpr std::size_t kMostNames = 2048;
    // A local unit's name has at most 32 characters; a site's may have more, but not without end.
    static constexpr std::size_t kMostNameBytes = 256;
    // Arrivals, removals and renames: this many at once (a whole site's list and more), then
    // this many a second on average. A site past it would keep the desktop busy listing.
    static constexpr double kChangesAtOnce = 2048;
    static constexpr double kChangesPerSecond = 100;
    // A session that lasted this long was a working link: the next attempt comes after the first
    // delay again.
    static constexpr std::chrono::seconds kSteadySession{60};

    explicit RemoteSite(SiteAddress address, SiteTiming timing = {});
    ~RemoteSite();  // Stop
    RemoteSite(const RemoteSite&) = delete;
    RemoteSite& operator=(const RemoteSite&) = delete;

    const std::string& Label() const { return m_label; }
    // Before Start, for a one-off listing that says itself why a site was not reached: a
    // problem is kept for LastProblem but not reported (no "keeps trying" there).
    void KeepProblemsQuiet() { m_quiet = true; }
    // False when the system has no thread for the site (reported as the site's problem).
    bool Start();
    // Ends the link and marks the site's units absent; returns once the site's thread has ended.
    void Stop();
    // Whether the link is up now (the site has greeted); for --list and the tests.
    bool Connected() const;
    // Links made so far, greeted or not.
    int Attempts() const;
    // Why the last link that failed before a greeting failed (ssh's reason); empty when none did.
    std::string LastProblem() const;
    // Why the last session ended, greeted or not; empty before the first ended.
    std::string LastEnd() const;

private:
    // One unit name this site has brought to the registry in this run, with the device that
    // stands for it whenever a unit of that name is present: made once, kept for the run.
    struct Entry {
        std::unique_ptr<RemoteUnitDevice> device;
        DeviceNode node{};
        bool present = false;
    };
    // A unit number of this session.
    struct FarUnit {
        std::string name;
        bool present = false;
    };
    struct SessionEnd {
        bool greeted = false;
        bool siteFault = false;  // the site broke the protocol or a bound
        std::string reason;
    };

    static void* ThreadMain(void* site);
    void Run();
    SessionEnd RunSession();
    // False when the session must end (`reason` says why).
    bool OnFrame(const Remote::Frame& frame, std::string& reason);
    bool OnUnitFrame(const Remote::Frame& frame, std::string& reason);
    bool TakeChange();
    void UnitPresent(std::uint32_t number, const std::string& name);
    void UnitAway(const std::string& name);
    void AllUnitsAway();
    void TellListChanged();
    std::string RegistryName(const std::string& name) const;
    bool WaitBeforeRetry(std::chrono::milliseconds delay);  // false once stopping
    // A site not reached, one that broke the session, a link lost: each reason once.
    void Report(const std::string& reason);
    void ReportFault(const std::string& reason);
    void ReportLoss(const std::string& reason);
    void Tell(const std::string& reason, bool box);

    const SiteAddress m_address;
    const std::string m_label;
    const SiteTiming m_timing;
    pthread_t m_thread{};
    bool m_threadStarted = false;
    Platform::WakeUp m_stop;  // signalled once stopping

    mutable std::mutex m_mutex;  // guards what follows
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_connected = false;
    int m_attempts = 0;
    std::string m_lastProblem;
    std::string m_lastEnd;

    // The site's thread only (and Stop, once it has ended).
    std::map<std::string, std::unique_ptr<Entry>> m_entries;  // by the unit's name at the site
    std::map<std::uint32_t, FarUnit> m_units;                 // this session's
    std::map<std::string, std::uint32_t> m_numbers;           // this session's, by name
    std::shared_ptr<FrameOutbox> m_outbox;
    std::uint64_t m_session = 0;
    double m_changesLeft = 0;
    std::chrono::steady_clock::time_point m_changesCounted;
    bool m_listChanged = false;  // since the window was last told
    std::string m_lastReported;
    std::string m_lastFault;
    std::string m_lastLossReported;
    bool m_everConnected = false;
    bool m_boxShown = false;
    bool m_quiet = false;  // set before the site's thread starts
};
