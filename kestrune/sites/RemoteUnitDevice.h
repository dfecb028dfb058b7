// A unit at a site: the sites transport's device (transport/UnitDevice.h), so that the unit's
// USBConnection (reader, writer, backlog, reconnection) works on it exactly as on a local unit;
// RemoteSite is the transport's source. A read takes what the site has sent and grants the site
// that much credit again; a write sends the line and waits for the site's answer for it. The first
// read or write opens the unit at the site; aborting the read pipe (a close) closes it there. A
// site keeps one device per unit name for its whole run: the unit's arrivals attach it to the
// session of the day, and its departures let go of that session (its outbox, its buffers), so
// nothing per session outlives it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "remote/RemoteProtocol.h"
#include "sites/FrameOutbox.h"
#include "transport/UnitDevice.h"

class RemoteUnitDevice final : public UnitDevice {
public:
    // The reader reads up to this much at once.
    static constexpr std::uint32_t kPacketSize = 16 * 1024;
    // A line's answer may take the site's own write time-out and the link's delay.
    static constexpr std::uint32_t kAnswerMarginMs = 10000;

    // What became of a frame for the unit that the site sent.
    enum class Arrival {
        Taken,
        Dropped,       // for an earlier opening: a Close or a new Open crossed it
        NotOpened,     // the desktop has not opened the unit in this session (hostile)
        BeyondCredit,  // more than the desktop allowed (hostile)
    };

    // Present at once, as after Attach(unit, outbox).
    RemoteUnitDevice(std::uint32_t unit, std::shared_ptr<FrameOutbox> outbox);
    // Absent until Attach.
    RemoteUnitDevice() : UnitDevice(kPacketSize) {}

    // The unit is present in session `session` (counted from 1 by the site), under the number
    // the site gave it there.
    void Attach(std::uint32_t unit, std::shared_ptr<FrameOutbox> outbox, std::uint64_t session);
    // The site's thread, as frames for this unit arrive; anything but Taken and Dropped ends
    // the session.
    Arrival OnData(const std::string& bytes);
    Arrival OnState();
    Arrival OnWriteResult(Remote::WriteResult result);
    // A frame about the unit that carries no bytes for the reader (who holds it, its replay):
    // whether it belongs to the opening in force.
    Arrival OnUnitNews();
    // The site closed the unit for this desktop (it fell behind): the lines it has not answered
    // are not written, and the next read opens the unit again.
    Arrival OnDropped();
    // The unit has left the site, or the link has gone: every call ends, and later ones get
    // kUsbDeviceGone until the next Attach. An open unit is closed at the site first (when the
    // link still carries it); the session's outbox and the unit's buffers are let go.
    void Disconnect();
    // For good: the device is gone for the USB library layer too. The object itself must stay
    // (DeviceArchive), as a connection may still hold its handle.
    void Retire();
    // Devices made in this process (a witness for the tests that a site reuses them).
    static std::uint64_t Made();

protected:
    UsbStatus ReadBlock(char* buffer, std::uint32_t size, std::uint32_t* transferred,
                        std::uint32_t timeoutMs) override;
    UsbStatus WriteLine(const char* line, std::uint32_t size, std::uint32_t* transferred,
                        std::uint32_t timeoutMs) override;
    void SetAborted(Direction direction, bool aborted) override;
    void ReleaseResources() override {}

private:
    struct PendingWrite {
        bool answered = false;
        Remote::WriteResult result = Remote::WriteResult::Failed;
    };

    void OpenLocked();
    void CloseLocked();
    void DisconnectLocked();

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::uint32_t m_unit = 0;
    std::shared_ptr<FrameOutbox> m_outbox;  // null while absent
    // Counts attachments and departures, so that a call that began before one ends with it.
    std::uint64_t m_epoch = 0;
    std::uint64_t m_session = 0;
    std::uint64_t m_openedInSession = 0;  // the last session in which the desktop opened it
    std::string m_received;
    bool m_open = false;
    // After an Open, the site's State frame marks where this opening's frames begin: data and
    // answers before it belong to an earlier opening and are dropped.
    bool m_awaitingState = false;
    bool m_readAborted = false;
    bool m_writeAborted = false;
    bool m_disconnected = true;
    std::deque<std::shared_ptr<PendingWrite>> m_pending;  // in the order sent
};
