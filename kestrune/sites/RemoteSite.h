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
#include <vector>

#include "platform/WakeUp.h"
#include "remote/FrameCodec.h"
#include "sites/FrameOutbox.h"
#include "sites/SiteAddress.h"
#include "sites/SiteUnitNews.h"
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
    // Who is on and who holds the input (version 2), per unit: this many changes at once, then
    // this many a second on average, or the window would do little but tell of them.
    static constexpr double kNewsAtOnce = 2048;
    static constexpr double kNewsPerSecond = 100;
    // The people of a unit the window is told of by name (all of them are counted).
    static constexpr std::size_t kMostPeopleNamed = 64;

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
    // The site's protocol version in this session (0 while no session is greeted).
    int Version() const;
    // Asks the site for the input of its unit `unitName` (a site of version 2 or later); false
    // when the link is down, the site does not know the unit now, or takes no such request. Any
    // thread; the answer comes as news of who is on (SiteUnitNews).
    bool TakeOver(const std::string& unitName);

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
        // Version 2: who is on, this desktop's part while it has the unit open, its replay.
        std::vector<std::string> people;
        std::string holder;
        SiteUnitNews::Part part = SiteUnitNews::Part::Unknown;
        bool peopleChanged = false;  // since the window was last told
        bool replaying = false;      // this opening's replay has begun and not ended
        bool replayed = false;       // this opening's replay has ended
        std::string replay;
    };
    struct SessionEnd {
        bool greeted = false;
        bool siteFault = false;  // the site broke the protocol or a bound
        // A site of an earlier build that refused this side's version: tried again at once with
        // the version it speaks, without a report.
        bool offerAgain = false;
        std::string reason;
    };

    static void* ThreadMain(void* site);
    void Run();
    SessionEnd RunSession();
    // False when the session must end (`reason` says why).
    bool OnFrame(const Remote::Frame& frame, std::string& reason);
    bool OnUnitFrame(const Remote::Frame& frame, std::string& reason);
    // Version 2's frames about a unit: who is on, who holds it, its replay, its drop.
    bool OnSharedUnitFrame(const Remote::Frame& frame, FarUnit& unit, RemoteUnitDevice& device,
                           std::string& reason);
    void PostReplay(FarUnit& unit);
    void TellPeopleChanged();
    void Post(SiteUnitNews news);
    std::string Person(const std::string& user) const;
    void KeepRequestNumber(const std::string& name, std::uint32_t number, bool kept);
    bool TakeChange();
    bool TakeNews();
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
    // This session's, for the window thread's requests: its version, outbox and unit numbers.
    int m_version = 0;
    std::shared_ptr<FrameOutbox> m_requestOutbox;
    std::map<std::string, std::uint32_t> m_requestNumbers;

    // The site's thread only (and Stop, once it has ended).
    std::map<std::string, std::unique_ptr<Entry>> m_entries;  // by the unit's name at the site
    std::map<std::uint32_t, FarUnit> m_units;                 // this session's
    std::map<std::string, std::uint32_t> m_numbers;           // this session's, by name
    std::vector<std::uint32_t> m_peopleChanged;  // units whose people the window is to hear of
    std::shared_ptr<FrameOutbox> m_outbox;
    std::uint64_t m_session = 0;
    double m_changesLeft = 0;
    std::chrono::steady_clock::time_point m_changesCounted;
    double m_newsLeft = 0;
    std::chrono::steady_clock::time_point m_newsCounted;
    // The version this side offers: the highest, until a site of an earlier build refused it.
    std::uint16_t m_offer = Remote::kHighestVersion;
    std::uint16_t m_sessionVersion = 0;
    // This desktop's user at the site: the address's, or the one the site named as holder when
    // this desktop held the input (People lists it too); empty while not known.
    std::string m_ownUser;
    bool m_listChanged = false;  // since the window was last told
    std::string m_lastReported;
    std::string m_lastFault;
    std::string m_lastLossReported;
    bool m_everConnected = false;
    bool m_boxShown = false;
    bool m_quiet = false;  // set before the site's thread starts
};
