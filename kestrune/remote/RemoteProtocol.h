// The site protocol between the desktop program and `kestrune-term --serve`, spoken over the
// standard input and output of an ssh session. docs/remote-protocol.md describes it in words.
// A frame is a 1-byte type, a 4-byte big-endian payload length and the payload. No toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Remote {

// The first version, which every site and desktop speaks; a Hello of a default FrameDecoder
// says this and accepts nothing else.
inline constexpr std::uint16_t kProtocolVersion = 1;
// Several clients on one unit (a site service): replay, who holds the input, take-over.
inline constexpr std::uint16_t kHighestVersion = 2;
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
    // Version 2 only:
    Replay = 10,    // site: unit number, earlier output; an empty one ends the replay
    Holder = 11,    // site: unit number, this client's part, why it changed, the holder's name
    People = 12,    // site: unit number, the names of everyone on the unit
    TakeOver = 13,  // desktop: unit number
    Dropped = 14,   // site: unit number, why the site closed it for this client, in words
};
inline constexpr std::uint8_t kLastFrameType = 14;
// The first type a version-1 session may not carry.
inline constexpr std::uint8_t kFirstVersion2Type = 10;

// What became of one line written to a unit.
enum class WriteResult : std::uint8_t {
    Written = 0,
    NotConnected = 1,
    TimedOut = 2,
    Stalled = 3,
    Failed = 4,
    Refused = 5,  // version 2: this client only watches the unit
};
inline constexpr std::uint8_t kLastWriteResult = 5;
inline constexpr std::uint8_t kLastVersion1WriteResult = 4;

// A client's part on a unit it has open (Holder frame).
enum class Part : std::uint8_t {
    WatchOnly = 0,  // may only watch
    Watching = 1,   // watches, may take the input over
    Holding = 2,    // holds the input: its lines reach the unit
};
inline constexpr std::uint8_t kLastPart = 2;

// Why the holder of a unit is what a Holder frame says.
enum class HolderChange : std::uint8_t {
    Opened = 0,     // this client has just opened the unit
    TakenOver = 1,  // someone took the input over
    Left = 2,       // the holder closed the unit or went; the input went to the next writer
    Nobody = 3,     // nobody on the unit may write
};
inline constexpr std::uint8_t kLastHolderChange = 3;

// Bounds a name in Holder and People frames.
inline constexpr std::size_t kMaxPersonName = 255;

struct Frame {
    FrameType type = FrameType::Hello;
    std::uint32_t unit = 0;          // all but Hello and Goodbye
    std::uint32_t value = 0;         // Hello: version; Unit: present; WriteResult; State; Credit;
                                     // Holder: Part
    std::uint32_t change = 0;        // Holder: HolderChange
    std::string bytes;               // Unit: name; Data, Replay: the bytes; Goodbye, Dropped: the
                                     // reason; Holder: the holder's name (empty: nobody)
    std::vector<std::string> names;  // People: one entry per client, in the order they came
};

// How many bytes of data a site sends ahead of the desktop's credit.
inline constexpr std::uint32_t kInitialCredit = 256 * 1024;
// How much of a unit's latest output a site service replays to a client that opens it.
inline constexpr std::size_t kReplayBytes = std::size_t{64} * 1024;

}  // namespace Remote
