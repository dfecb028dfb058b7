// Encoding and decoding of site-protocol frames. The decoder takes bytes as they come, in pieces
// of any size, and hands out whole frames; a frame that breaks the protocol ends the stream with
// a reason, and nothing after it is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote/RemoteProtocol.h"

namespace Remote {

// Appends the frame's wire form to `out`. Data frames longer than kMaxDataBytes must be split
// by the caller (SplitData does).
void AppendFrame(const Frame& frame, std::string& out);
// Appends data frames for `bytes`, as many as the bound needs.
void AppendData(std::uint32_t unit, std::string_view bytes, std::string& out);
// Appends replay frames for `bytes` and the empty one that ends the replay.
void AppendReplay(std::uint32_t unit, std::string_view bytes, std::string& out);
Frame HelloFrame(std::uint16_t version = kProtocolVersion);

class FrameDecoder {
public:
    // Speaks version 1 only: a Hello of another version breaks the stream.
    FrameDecoder() = default;
    // Speaks every version up to `highest`: the peer's Hello may offer any version, and the
    // session speaks the lower of the two (Version()). Frames of a later version than the
    // session's break the stream.
    explicit FrameDecoder(std::uint16_t highest) : m_highest(highest), m_strict(false) {}

    void Feed(const char* data, std::size_t length);
    // The next whole frame, or nullopt when more bytes are needed or the stream is broken.
    std::optional<Frame> Next();
    bool Broken() const { return !m_error.empty(); }
    // Why the stream is broken, for a message; empty while it is not.
    const std::string& Error() const { return m_error; }
    // Bytes held that do not yet make a whole frame.
    std::size_t Buffered() const { return m_buffer.size() - m_start; }
    // The version the session speaks, once the peer's Hello is in; 0 before.
    std::uint16_t Version() const { return m_version; }
    // The version the peer's Hello offered; 0 before.
    std::uint16_t PeerVersion() const { return m_peerVersion; }

private:
    std::optional<Frame> Fail(std::string reason);

    std::string m_buffer;
    std::size_t m_start = 0;  // first byte not yet decoded
    std::string m_error;
    bool m_helloSeen = false;
    std::uint16_t m_highest = kProtocolVersion;
    bool m_strict = true;
    std::uint16_t m_version = 0;
    std::uint16_t m_peerVersion = 0;
};

}  // namespace Remote
