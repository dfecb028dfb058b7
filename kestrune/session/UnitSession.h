// One open unit's session, the floor both front ends stand on: it is the unit's observer in the
// registry, batches the received blocks with their arrival times, captures them, hands them to
// the pacing watch, releases the unit's receive backlog, and keeps the exact account of the
// lines sent from the writer's reports. A front end only shows the blocks and reads keys.
//
// Threads. The observer calls come on the unit's reader thread, its writer thread, the thread of
// the USB library or of a site, and some with the registry's mutex held: they take only the
// batch's own lock and call the wakes, which must only post (a window message, a wake-up of the
// main loop) and must not call the registry. Everything else runs on the front end's one thread.
// Lock order: the registry's mutex, then a connection's, then the batch's; nothing is called with
// the batch's lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "session/CaptureFile.h"
#include "session/LineLedger.h"
#include "session/PendingBatch.h"
#include "unit/ConnectionStateObserver.h"
#include "unit/SendFailureObserver.h"
#include "unit/SystemId.h"
#include "unit/SystemObserver.h"

class SystemRegistry;

class UnitSession final : public SystemObserver,
                          public ConnectionStateObserver,
                          public SendFailureObserver {
public:
    // How the unit's threads wake the front end; each only posts.
    struct Wakes {
        // The batch was resting and holds a block now: take it (TakeReceived).
        std::function<void()> received;
        std::function<void(bool connected)> connectionChanged;
        // One report per queued line, in the order queued: hand each to LineNotWritten or
        // LineWritten on the front end's thread.
        std::function<void(SendFailure reason)> notWritten;
        std::function<void()> written;
    };

    UnitSession(SystemRegistry& registry, SystemId id, CaptureFile& capture, Wakes wakes);
    // Without a capture file (the site service, the site log).
    UnitSession(SystemRegistry& registry, SystemId id, Wakes wakes);
    ~UnitSession();
    UnitSession(const UnitSession&) = delete;
    UnitSession& operator=(const UnitSession&) = delete;

    SystemId Id() const { return m_id; }

    // Makes this the unit's three observers, before the unit is opened.
    void Attach();
    // The unit did not open: no observer stays behind.
    void Detach();
    // Closes the unit (its reader has ended when this returns) and takes the observers away.
    void Close();
    // The registry is gone (the program ends): nothing is released or sent any more.
    void ForgetRegistry() { m_registryGone = true; }

    void OnSystemData(std::string* text) override;
    void OnConnectionStateChanged(bool connected) override;
    void OnSendFailed(SendFailure reason) override;
    void OnLineWritten() override;

    bool HasReceivedWaiting() const { return !m_pending.IsEmpty(); }
    // Rests the batch when nothing waits, so that the next block wakes the front end again.
    bool RestReceived() { return m_pending.Rest(); }
    // Rests the batch, or, when blocks came meanwhile, wakes the front end again at once: for a
    // main loop that takes only when woken.
    void RestOrWakeAgain();

    // Shows the blocks; false stops the take there (nothing captured or released).
    using Show = std::function<bool(const PendingBatch::Blocks& blocks,
                                    const PendingBatch::Arrivals& arrivals)>;
    struct Taken {
        std::size_t bytes = 0;
        bool shown = true;
        bool captureEnded = false;  // a write failed; capture is off, `captureReason` says why
        std::string captureReason;
    };
    // Takes the waiting blocks, up to the one that brings them to `maxBytes`, and shows,
    // captures, watches and releases them, in this order.
    Taken TakeReceived(std::size_t maxBytes, const Show& show);
    // From now on a take releases nothing: the front end releases the bytes once they have gone
    // on (a site's client takes them as its credit allows), so that the unit's reader waits for
    // a slow taker.
    void ReleaseOnlyWhenTold() { m_releaseOnTake = false; }
    // Before the unit opens: blocks that wait together are joined into one, dated by the first
    // (see PendingBatch::JoinBlocks), for a front end that writes them out as one.
    void JoinReceivedBlocks() { m_pending.JoinBlocks(); }
    // Before Attach: each change of the connection's state cuts the batch, and a take stops at
    // the cut until the front end has told that change (PassStateChange), so that the blocks of
    // a new connection never overtake the change before them.
    void CutAtStateChanges() { m_cutAtStateChanges = true; }
    bool ReceivedAtCut() const { return m_pending.AtCut(); }
    void PassStateChange() { m_pending.PassCut(); }
    void Release(std::size_t bytes);
    // What sees every received byte, when set (the pacing of a send of many lines): each take's
    // blocks, in order.
    using Watch = std::function<void(const PendingBatch::Blocks& blocks)>;
    void SetWatch(Watch watch) { m_watch = std::move(watch); }

    // Queues `bytes` (a line with its line end) with the unit's writer and opens its account.
    void Send(LineLedger::Source source, std::string bytes);
    // On the front end's thread, for each report the wakes passed on.
    LineLedger::Report LineWritten() { return m_lines.Written(); }
    LineLedger::Report LineNotWritten() { return m_lines.NotWritten(); }
    const LineLedger& Lines() const { return m_lines; }

    std::uint64_t BytesReceived() const { return m_bytesReceived; }

private:
    void SetObservers(bool set);

    SystemRegistry& m_registry;
    const SystemId m_id;
    CaptureFile* const m_capture;  // none: nothing is captured
    const Wakes m_wakes;
    PendingBatch m_pending;
    Watch m_watch;
    LineLedger m_lines;
    std::uint64_t m_bytesReceived = 0;
    bool m_attached = false;
    bool m_releaseOnTake = true;
    bool m_cutAtStateChanges = false;  // set before the observers are, read on their threads
    bool m_registryGone = false;
};
