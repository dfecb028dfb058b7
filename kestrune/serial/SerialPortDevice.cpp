/*
 * Serves one tty through a non-blocking descriptor, where reads and writes wait in poll on two
 * things at once: the port and the wake pipe of their direction. Abort flags and the gone mark
 * change under m_mutex, and a byte in the pipe makes a waiting poll return. The woken loop then
 * asks WokenStatus why, so a flag has to be set before its pipe is raised. An error that means the
 * port has gone is kept in m_failed, where HungUp finds it from another thread.
 */
#include "serial/SerialPortDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// B0 stands for "no such speed" and Open refuses it. It must not reach cfsetospeed, where termios
// takes B0 as an order to hang up.
speed_t SpeedConstant(std::uint32_t speed) {
    switch (speed) {
        // clang-format off
        case 50: return B50;           case 75: return B75;         case 110: return B110;
        case 134: return B134;         case 150: return B150;       case 200: return B200;
        case 300: return B300;         case 600: return B600;       case 1200: return B1200;
        case 1800: return B1800;       case 2400: return B2400;     case 4800: return B4800;
        case 9600: return B9600;       case 19200: return B19200;   case 38400: return B38400;
        case 57600: return B57600;     case 115200: return B115200; case 230400: return B230400;
#ifdef B460800
        case 460800: return B460800;   case 500000: return B500000; case 576000: return B576000;
        case 921600: return B921600;   case 1000000: return B1000000;
        case 1152000: return B1152000; case 1500000: return B1500000;
        case 2000000: return B2000000; case 2500000: return B2500000;
        case 3000000: return B3000000; case 3500000: return B3500000;
        case 4000000: return B4000000;
#endif
        // clang-format on
        default:
            return B0;
    }
}

// Whatever is not 5, 6 or 7 becomes 8 bits; ParseSerialPortSetting lets through 5 to 8.
tcflag_t DataBitsFlag(int bits) {
    switch (bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// Monotonic, so that setting the system's clock neither stretches nor cuts a time-out. 2 s and
// 345678901 ns give 2345.
std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Neither end blocks: Raise must not hang on a full pipe, and Lower's loop ends when a read finds
// the pipe empty.
bool MakeWake(int ends[2]) { return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0; }

// The errors of a port that has gone: an adapter pulled out, a line hung up.
bool IsGoneError(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

}  // namespace

// The result can be ignored: a pipe too full to take the byte is already readable, which is what a
// waiter needs.
void SerialPortDevice::Wake::Raise() const {
    const char one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(writeEnd, &one, 1);
}

// Takes out the bytes of several raises, not just one, as a single byte left would keep waking
// poll. With 20 waiting, the reads give 16, then 4, then fail with EAGAIN.
void SerialPortDevice::Wake::Lower() const {
    char drained[16];
    while (::read(readEnd, drained, sizeof drained) > 0) {
    }
}

std::unique_ptr<SerialPortDevice> SerialPortDevice::Open(const SerialPortSetting& setting,
                                                         std::string& error) {
    struct stat status {};
    if (::stat(setting.path.c_str(), &status) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISCHR(status.st_mode)) {
        error = "not a serial port (no character device)";
        return nullptr;
    }
    const speed_t speed = SpeedConstant(setting.speed);
    if (speed == B0) {
        error = "this system has no speed " + std::to_string(setting.speed);
        return nullptr;
    }
    // Not blocking, so that the open does not wait for a carrier; every wait is a poll.
    const int fd = ::open(setting.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        if (errno == EACCES) error += " (the user needs to be in the port's group, dialout)";
        return nullptr;
    }
    // The message is built before the close, which may overwrite errno.
    const auto fail = [&](const char* what) {
        error = std::string(what) + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    };
    termios options{};
    if (::tcgetattr(fd, &options) != 0) return fail("not a serial port");
    // One program at a time: lines of two would interleave.
    if (::ioctl(fd, TIOCEXCL) != 0) return fail("cannot be had alone");
    // Raw both ways: no byte is translated, taken for flow control or held back.
    ::cfmakeraw(&options);
    options.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    // The size field is cleared before a width is ORed in: cfmakeraw leaves CS8, and on Linux CS7
    // ORed onto it would still be CS8.
    options.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem's carrier line; CREAD turns the receiver on.
    options.c_cflag |= DataBitsFlag(setting.dataBits) | CLOCAL | CREAD;
    // E sets PARENB alone, which means even parity; O needs PARODD as well.
    if (setting.parity != 'N') options.c_cflag |= PARENB;
    if (setting.parity == 'O') options.c_cflag |= PARODD;
    if (setting.stopBits == 2) options.c_cflag |= CSTOPB;
    // ReadBlock counts on this: with VMIN 0 an idle line could also read as 0 bytes, which it
    // takes for a hang-up.
    options.c_cc[VMIN] = 1;
    options.c_cc[VTIME] = 0;
    if (::cfsetispeed(&options, speed) != 0 || ::cfsetospeed(&options, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &options) != 0) {
        return fail("cannot be set up");
    }
    // What waited before the set-up was read at another speed or format.
    ::tcflush(fd, TCIOFLUSH);
    int readEnds[2];
    int writeEnds[2];
    if (!MakeWake(readEnds)) return fail("no wake-up pipe");
    if (!MakeWake(writeEnds)) {
        ::close(readEnds[0]);
        ::close(readEnds[1]);
        return fail("no wake-up pipe");
    }
    std::unique_ptr<SerialPortDevice> device(new (std::nothrow) SerialPortDevice(
        fd, status.st_rdev, Wake{readEnds[0], readEnds[1]}, Wake{writeEnds[0], writeEnds[1]}));
    if (device == nullptr) {
        // No device exists to own the pipes, so they are closed here and `fail` closes the port.
        // errno is set after these closes, since `fail` reads it.
        for (const int end : {readEnds[0], readEnds[1], writeEnds[0], writeEnds[1]}) ::close(end);
        errno = ENOMEM;
        return fail("no memory");
    }
    return device;
}

SerialPortDevice::SerialPortDevice(int fd, dev_t deviceNumber, Wake readWake, Wake writeWake)
    : UnitDevice(kPacketSize),
      m_fd(fd),
      m_deviceNumber(deviceNumber),
      m_readWake(readWake),
      m_writeWake(writeWake) {}

// The flag keeps the descriptors from being closed twice; by then their numbers may belong to
// other files of the process.
SerialPortDevice::~SerialPortDevice() {
    if (!m_released) ReleaseResources();
}

void SerialPortDevice::ReleaseResources() {
    m_released = true;
    for (const int fd : {m_fd, m_readWake.readEnd, m_readWake.writeEnd, m_writeWake.readEnd,
                         m_writeWake.writeEnd}) {
        ::close(fd);
    }
}

// Asks for no events with no wait: poll reports POLLHUP, POLLERR and POLLNVAL even when they are
// not requested.
bool SerialPortDevice::HungUp() const {
    if (m_failed.load(std::memory_order_acquire)) return true;
    pollfd port{m_fd, 0, 0};
    return ::poll(&port, 1, 0) > 0 && (port.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Marked before the pipes are raised, so that a woken call finds the mark in WokenStatus. The
// bytes then stay in the pipes, as SetAborted does not lower them once the port is gone.
void SerialPortDevice::Disconnect() {
    {
        std::lock_guard lock(m_mutex);
        MarkGone();
    }
    m_readWake.Raise();
    m_writeWake.Raise();
}

// Flag and pipe change under one lock, so two callers cannot leave the flag set with the pipe
// drained. Ending an abort must not drain the pipe of a port that has gone, or later waits would
// no longer end at once.
void SerialPortDevice::SetAborted(Direction direction, bool aborted) {
    std::lock_guard lock(m_mutex);
    const bool reading = direction == Direction::Read;
    (reading ? m_readAborted : m_writeAborted) = aborted;
    const Wake& wake = reading ? m_readWake : m_writeWake;
    if (aborted) {
        wake.Raise();
    } else if (!IsGone()) {
        wake.Lower();
    }
}

// The limit runs from `startMs`, not from this call, so a caller that waits repeatedly shares one
// time-out. With start 1000, time-out 500 and the clock at 1200, poll gets 300 ms; from 1500 on
// the answer is TimedOut.
SerialPortDevice::Waited SerialPortDevice::WaitFor(short events, const Wake& wake,
                                                   std::uint32_t timeoutMs,
                                                   std::int64_t startMs) const {
    for (;;) {
        int waitMs = -1;
        if (timeoutMs != 0) {
            const std::int64_t left = startMs + timeoutMs - NowMs();
            if (left <= 0) return Waited::TimedOut;
            waitMs = static_cast<int>(left);
        }
        pollfd fds[2] = {{m_fd, events, 0}, {wake.readEnd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, waitMs);
        if (ready < 0) {
            // A signal is no failure: the time left is worked out anew and the wait goes on.
            if (errno == EINTR) continue;
            return Waited::Failed;
        }
        // The wake is looked at first, so an abort wins over a port that is ready too.
        if (fds[1].revents != 0) return Waited::Woken;
        // POLLHUP and POLLERR count as ready as well; the read or write that follows then meets
        // the error itself.
        if (fds[0].revents != 0) return Waited::Ready;
    }
}

// Gone outranks aborted. kUsbSuccess means carry on, which also covers a wake lowered again before
// the caller got here.
UsbStatus SerialPortDevice::WokenStatus(bool readPipe) {
    std::lock_guard lock(m_mutex);
    if (IsGone()) return kUsbDeviceGone;
    if (readPipe ? m_readAborted : m_writeAborted) return kUsbAborted;
    return kUsbSuccess;
}

// Pairs with the acquire load in HungUp. Other errors leave the flag alone, so they do not by
// themselves make the port count as gone.
UsbStatus SerialPortDevice::Failed(int error) {
    if (IsGoneError(error)) {
        m_failed.store(true, std::memory_order_release);
        return kUsbDeviceGone;
    }
    return kUsbIoError;
}

// Returns with the first bytes that come, up to `size`, rather than filling the buffer.
// `transferred` is written on success alone.
UsbStatus SerialPortDevice::ReadBlock(char* buffer, std::uint32_t size, std::uint32_t* transferred,
                                      std::uint32_t timeoutMs) {
    const std::int64_t start = NowMs();
    for (;;) {
        // Asked before each wait, so an abort or a disconnect from before the call ends it without
        // touching the port.
        if (const UsbStatus ended = WokenStatus(true); ended != kUsbSuccess) return ended;
        switch (WaitFor(POLLIN, m_readWake, timeoutMs, start)) {
            case Waited::TimedOut:
                return kUsbTimeout;
            case Waited::Failed:
                return Failed(errno);
            case Waited::Woken:
                continue;
            case Waited::Ready:
                break;
        }
        const ssize_t count = ::read(m_fd, buffer, size);
        if (count > 0) {
            *transferred = static_cast<std::uint32_t>(count);
            return kUsbSuccess;
        }
        // With VMIN 1 a tty reads 0 bytes only once it has hung up.
        if (count == 0) return Failed(EIO);
        if (errno == EAGAIN || errno == EINTR) {
            // Readable yet nothing to read: a port in trouble, unless the poll raced a read.
            pollfd port{m_fd, 0, 0};
            // Without this look a port in that state would spin here: poll would return at once
            // and the read would again give nothing.
            if (::poll(&port, 1, 0) > 0 && (port.revents & (POLLHUP | POLLERR)) != 0) {
                return Failed(EIO);
            }
            continue;
        }
        return Failed(errno);
    }
}

// The tty may take a line in pieces, and one time-out covers them all. If 6 of 10 bytes go first,
// `transferred` is 6 and the next write starts at line + 6; should that time out, the caller still
// learns of the 6. A size of 0 succeeds and leaves `transferred` unwritten.
UsbStatus SerialPortDevice::WriteLine(const char* line, std::uint32_t size,
                                      std::uint32_t* transferred, std::uint32_t timeoutMs) {
    const std::int64_t start = NowMs();
    std::uint32_t done = 0;
    while (done < size) {
        if (const UsbStatus ended = WokenStatus(false); ended != kUsbSuccess) return ended;
        switch (WaitFor(POLLOUT, m_writeWake, timeoutMs, start)) {
            case Waited::TimedOut:
                return kUsbTimeout;
            case Waited::Failed:
                return Failed(errno);
            case Waited::Woken:
                continue;
            case Waited::Ready:
                break;
        }
        const ssize_t count = ::write(m_fd, line + done, size - done);
        if (count > 0) {
            done += static_cast<std::uint32_t>(count);
            *transferred = done;
        } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return Failed(errno);
        }
    }
    return kUsbSuccess;
}
