// A unit emulated with umockdev for the libusb backend: a sysfs device with its descriptors and
// a handler that answers the usbdevfs requests libusb makes. The handler runs on umockdev's own
// thread; it never blocks, and keeps reads pending until data is queued, they are discarded
// (libusb's time-out) or the unit is removed.
#pragma once

#include <umockdev.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct EmulatedUnitSpec {
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::string name;  // string descriptor 4, as Latin-1 text
    std::uint16_t maxPacketSize = 64;
};

class EmulatedUsbUnit {
public:
    EmulatedUsbUnit(const EmulatedUnitSpec& unitSpec, int number);
    ~EmulatedUsbUnit();
    EmulatedUsbUnit(const EmulatedUsbUnit&) = delete;
    EmulatedUsbUnit& operator=(const EmulatedUsbUnit&) = delete;

    const std::string& DeviceNode() const { return m_deviceNode; }
    const std::string& SysfsPath() const { return m_sysfsPath; }
    std::string DeviceRecord() const;  // for umockdev_testbed_add_from_string
    UMockdevIoctlBase* Handler() const { return m_handler; }

    void QueueData(const std::string& bytes);
    std::string Written() const;
    // True once more than `length` bytes were written to the unit, false after `limitMs`.
    bool WaitForWrittenBeyond(std::size_t length, int limitMs) const;
    // Fails every pending and later request as a pulled-out device does.
    void MarkGone();
    // Halts the read endpoint: reads fail with a stall until a clear-halt request, which ends
    // the halt only when `clearable`.
    void HaltReadEndpoint(bool clearable);
    int ClearHaltRequests() const;
    // True once a bulk read waits in the unit for data, false after `limitMs`: a test waits for
    // a reader to block instead of sleeping.
    bool WaitForPendingRead(int limitMs) const;
    // Reads taken back before data came (a read's time-out, a stop).
    int DiscardedReads() const;
    // Bytes the unit has put into reads: once in a read they are off the unit, whatever the
    // host then does with that read.
    std::size_t DeliveredBytes() const;

private:
    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer user);
    gboolean HandleIoctl(UMockdevIoctlClient* client);
    void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    // Ends every pending read with `status` (a negative errno); the caller holds the mutex.
    void FailPendingReads(int status);
    // Fills a pending read from the queue; the caller holds the mutex.
    bool DeliverQueuedData(UMockdevIoctlData* urb);
    std::string StringDescriptor(std::uint8_t index) const;

    const EmulatedUnitSpec m_spec;
    const int m_deviceNumber;
    const std::string m_deviceNode;
    const std::string m_sysfsPath;
    UMockdevIoctlBase* m_handler;

    mutable std::mutex m_mutex;  // guards what follows, shared with umockdev's thread
    std::deque<std::string> m_readQueue;
    std::string m_written;
    mutable std::condition_variable m_writtenGrew;
    std::vector<UMockdevIoctlData*> m_pendingReads;  // submitted bulk reads without data yet
    mutable std::condition_variable m_readPending;
    std::deque<UMockdevIoctlData*> m_completed;  // ready to be reaped
    bool m_gone = false;
    bool m_readHalted = false;
    bool m_haltClearable = false;
    int m_clearHaltRequests = 0;
    int m_discardedReads = 0;
    std::size_t m_deliveredBytes = 0;
};
