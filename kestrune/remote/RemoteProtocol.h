// The site protocol between the desktop program and `kestrune-term --serve`, spoken over the
// standard input and output of an ssh session. docs/remote-protocol.md describes it in words.
// A frame is a 1-byte type, a 4-byte big-endian payload length and the payload. No toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Remote {

inline constexpr std::uint16_t kProtocolVersion = 1;
// Opens the first frame each way, so that a far side that is not ours (a shell's banner, an
// error page) is told apart at once.
inline constexpr char kMagic[] = "KESTRUNE";
inline constexpr std::size_t kMagicSize = sizeof kMagic - 1;
inline constexpr std::size_t kHeaderSize = 5;
// Bounds what a hostile peer can make us allocate for one frame.
inline constexpr std::uint32_t kMaxPayload = 64 * 1024;
// The most unit bytes one data frame carries (the payload also holds the unit number).
inline constexpr std::size_t kMaxDataBytes = kMaxPayload - 4;

enum class FrameType : std::uint8_t {
    Hello = 1,        // both ways, first: magic, version
    Unit = 2,         // site: unit number, present (0/1), name
    Open = 3,         // desktop: unit number
    Close = 4,        // desktop: unit number
    Data = 5,         // both ways: unit number, bytes (to the unit: one whole line)
    WriteResult = 6,  // site: unit number, result of the oldest line not yet answered
    State = 7,        // site: unit number, connected (0/1)
    Credit = 8,       // desktop: unit number, bytes it has taken and may take again
    Goodbye = 9,      // both ways, last: the reason in words
};

// What became of one line written to a unit.
enum class WriteResult : std::uint8_t {
    Written = 0,
    NotConnected = 1,
    TimedOut = 2,
    Stalled = 3,
    Failed = 4,
};
inline constexpr std::uint8_t kLastWriteResult = 4;

struct Frame {
    FrameType type = FrameType::Hello;
    std::uint32_t unit = 0;   // all but Hello and Goodbye
    std::uint32_t value = 0;  // Hello: version; Unit: present; WriteResult; State; Credit
    std::string bytes;        // Unit: name; Data: the bytes; Goodbye: the reason
};

// How many bytes of data a site sends ahead of the desktop's credit.
inline constexpr std::uint32_t kInitialCredit = 256 * 1024;

}  // namespace Remote
