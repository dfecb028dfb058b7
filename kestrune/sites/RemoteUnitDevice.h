// A unit at a site, seen through the USB library layer's device interface, so that the unit's
// USBConnection (reader, writer, backlog, reconnection) works on it exactly as on a local unit.
// A read takes what the site has sent and grants the site that much credit again; a write sends
// the line and waits for the site's answer for it. The first read or write opens the unit at the
// site; aborting the read pipe (a close) closes it there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "remote/RemoteProtocol.h"
#include "sites/FrameOutbox.h"
#include "usblib/UsbHandles.h"

class RemoteUnitDevice final : public UsbDevice {
public:
    // The reader reads up to this much at once.
    static constexpr std::uint32_t kPacketSize = 16 * 1024;
    // A line's answer may take the site's own write time-out and the link's delay.
    static constexpr std::uint32_t kAnswerMarginMs = 10000;

    RemoteUnitDevice(std::uint32_t unit, std::shared_ptr<FrameOutbox> outbox);

    // The site's thread, as frames for this unit arrive. False when the site sent more than its
    // credit allows (a broken or hostile site: the session ends).
    bool OnData(const std::string& bytes);
    void OnState();
    void OnWriteResult(Remote::WriteResult result);
    // The unit has left the site, or the link has gone: every call ends, and later ones get
    // kUsbDeviceGone. An open unit is closed at the site first (when the link still carries it).
    void Disconnect();

protected:
    UsbStatus DoSetInterface(std::uint32_t, std::uint32_t) override { return kUsbSuccess; }
    UsbStatus DoGetStringDescriptor(std::uint8_t, std::uint8_t*, std::uint32_t, std::uint16_t,
                                    std::uint32_t*) override {
        return kUsbNotSupported;
    }
    UsbStatus DoGetDeviceInfo(UsbDeviceDescription* description) override;
    UsbStatus DoTransfer(std::uint32_t pipe, bool read, void* buffer, std::uint32_t bufferSize,
                         std::uint32_t* transferred, const std::uint8_t* setupPacket,
                         std::uint32_t timeoutMs) override;
    UsbStatus DoSetPipeAborted(std::uint32_t pipe, bool aborted) override;
    UsbStatus DoClearHalt(std::uint32_t) override { return kUsbSuccess; }
    void ReleaseResources() override {}

private:
    struct PendingWrite {
        bool answered = false;
        Remote::WriteResult result = Remote::WriteResult::Failed;
    };

    UsbStatus Read(char* buffer, std::uint32_t size, std::uint32_t* transferred,
                   std::uint32_t timeoutMs);
    UsbStatus Write(const char* buffer, std::uint32_t size, std::uint32_t* transferred,
                    std::uint32_t timeoutMs);
    void OpenLocked();
    void CloseLocked();

    const std::uint32_t m_unit;
    const std::shared_ptr<FrameOutbox> m_outbox;

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::string m_received;
    bool m_open = false;
    // After an Open, the site's State frame marks where this opening's frames begin: data and
    // answers before it belong to an earlier opening and are dropped.
    bool m_awaitingState = false;
    bool m_readAborted = false;
    bool m_writeAborted = false;
    bool m_disconnected = false;
    std::deque<std::shared_ptr<PendingWrite>> m_pending;  // in the order sent
};
