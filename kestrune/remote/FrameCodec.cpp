/*
 * Turns frames into bytes and a stream of bytes back into frames. AppendFrame writes a header and
 * a payload laid out by type, and AppendData and AppendReplay build on it. On the way in, Feed
 * collects bytes and Next is called until it gives nullopt, checking type, greeting, length and
 * then contents before a frame goes out. The first violation goes through Fail, after which Feed
 * and Next do nothing. The layouts in AppendFrame and the length limits and offsets in Next
 * describe the same format and have to change together.
 */
#include "remote/FrameCodec.h"

#include <cstdint>

namespace Remote {

namespace {

// Most significant byte first: 258 goes out as 00 00 01 02.
void PutU32(std::uint32_t value, std::string& out) {
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

std::uint32_t GetU32(const char* data) {
    // Read as unsigned, since a signed char of 0x80 or more would spread its sign over the higher
    // bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// `payload` has to equal the number of bytes the caller appends next, since the reader finds the
// following frame by it.
void PutHeader(FrameType type, std::size_t payload, std::string& out) {
    out.push_back(static_cast<char>(type));
    PutU32(static_cast<std::uint32_t>(payload), out);
}

std::string TypeText(unsigned type) { return "frame type " + std::to_string(type); }

}  // namespace

Frame HelloFrame(std::uint16_t version) {
    Frame frame;
    frame.type = FrameType::Hello;
    frame.value = version;
    return frame;
}

void AppendFrame(const Frame& frame, std::string& out) {
    switch (frame.type) {
        case FrameType::Hello:
            // The magic and a two-byte version make 10 payload bytes.
            PutHeader(frame.type, kMagicSize + 2, out);
            out.append(kMagic, kMagicSize);
            out.push_back(static_cast<char>((frame.value >> 8) & 0xFF));
            out.push_back(static_cast<char>(frame.value & 0xFF));
            return;
        case FrameType::Unit:
            // Five fixed bytes come before the name: four for the unit number and one for
            // presence, which any non-zero value turns into 1.
            PutHeader(frame.type, 5 + frame.bytes.size(), out);
            PutU32(frame.unit, out);
            out.push_back(static_cast<char>(frame.value != 0 ? 1 : 0));
            out.append(frame.bytes);
            return;
        case FrameType::Open:
        case FrameType::Close:
            PutHeader(frame.type, 4, out);
            PutU32(frame.unit, out);
            return;
        case FrameType::Data:
            PutHeader(frame.type, 4 + frame.bytes.size(), out);
            PutU32(frame.unit, out);
            out.append(frame.bytes);
            return;
        case FrameType::WriteResult:
        case FrameType::State:
            PutHeader(frame.type, 5, out);
            PutU32(frame.unit, out);
            out.push_back(static_cast<char>(frame.value & 0xFF));
            return;
        case FrameType::Credit:
            PutHeader(frame.type, 8, out);
            PutU32(frame.unit, out);
            PutU32(frame.value, out);
            return;
        case FrameType::Goodbye:
            PutHeader(frame.type, frame.bytes.size(), out);
            out.append(frame.bytes);
            return;
        case FrameType::Replay:
        case FrameType::Dropped:
            PutHeader(frame.type, 4 + frame.bytes.size(), out);
            PutU32(frame.unit, out);
            out.append(frame.bytes);
            return;
        case FrameType::Holder:
            PutHeader(frame.type, 6 + frame.bytes.size(), out);
            PutU32(frame.unit, out);
            out.push_back(static_cast<char>(frame.value & 0xFF));
            out.push_back(static_cast<char>(frame.change & 0xFF));
            out.append(frame.bytes);
            return;
        case FrameType::People: {
            // The length has to be known before the header is written, so the names are summed
            // first: "desk" and "lab" give 4 + 5 + 4 = 13.
            std::size_t payload = 4;
            for (const std::string& name : frame.names) payload += 1 + name.size();
            PutHeader(frame.type, payload, out);
            PutU32(frame.unit, out);
            for (const std::string& name : frame.names) {
                // A single byte holds the name's length, so a name must stay within kMaxPersonName
                // for the reader to find the next one.
                out.push_back(static_cast<char>(name.size() & 0xFF));
                out.append(name);
            }
            return;
        }
        case FrameType::TakeOver:
            PutHeader(frame.type, 4, out);
            PutU32(frame.unit, out);
            return;
    }
}

// Cuts `bytes` into pieces of at most kMaxDataBytes, so that with the unit number a full payload
// just reaches kMaxPayload: 70000 bytes become 65532 and 4468. Empty input still gives one data
// frame with no bytes, as the loop tests at its end.
void AppendData(std::uint32_t unit, std::string_view bytes, std::string& out) {
    Frame frame;
    frame.type = FrameType::Data;
    frame.unit = unit;
    do {
        const std::string_view piece = bytes.substr(0, kMaxDataBytes);
        frame.bytes.assign(piece);
        AppendFrame(frame, out);
        bytes.remove_prefix(piece.size());
    } while (!bytes.empty());
}

void AppendReplay(std::uint32_t unit, std::string_view bytes, std::string& out) {
    Frame frame;
    frame.type = FrameType::Replay;
    frame.unit = unit;
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kMaxDataBytes);
        frame.bytes.assign(piece);
        AppendFrame(frame, out);
        bytes.remove_prefix(piece.size());
    }
    // An empty frame marks the end of the replay, so the pieces above must never be empty; with no
    // `bytes` it is the only frame appended.
    frame.bytes.clear();
    AppendFrame(frame, out);
}

void FrameDecoder::Feed(const char* data, std::size_t length) {
    if (Broken()) return;
    // Decoded bytes are dropped before new ones are added, so the buffer stays near one frame.
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(data, length);
}

// Dropping the buffered bytes leaves nothing to decode. A non-empty `reason` is what makes Broken
// true, so an empty one would not stop the stream.
std::optional<Frame> FrameDecoder::Fail(std::string reason) {
    m_error = std::move(reason);
    m_buffer.clear();
    m_start = 0;
    return std::nullopt;
}

// Decodes at most one frame. Nothing is consumed until the whole frame is in, so a call that comes
// too early repeats the header checks next time with the same result.
std::optional<Frame> FrameDecoder::Next() {
    if (Broken() || Buffered() < kHeaderSize) return std::nullopt;
    const char* header = m_buffer.data() + m_start;
    const unsigned typeByte = static_cast<unsigned char>(header[0]);
    const std::uint32_t length = GetU32(header + 1);
    // Checked before the payload has arrived, so a huge length is refused without waiting
    // for (or buffering) its bytes.
    if (typeByte < 1 || typeByte > kLastFrameType ||
        (typeByte >= kFirstVersion2Type && m_version < 2)) {
        return Fail("unknown " + TypeText(typeByte));
    }
    const auto type = static_cast<FrameType>(typeByte);
    // Before the greeting m_version is 0, so the version 2 types were already refused above as
    // unknown; this stops the other version 1 types.
    if (!m_helloSeen && type != FrameType::Hello) {
        return Fail("the peer does not speak the Kestrune site protocol (no greeting)");
    }
    if (length > kMaxPayload) {
        return Fail(TypeText(typeByte) + " of " + std::to_string(length) + " bytes, above the " +
                    std::to_string(kMaxPayload) + "-byte bound");
    }
    // These bounds let the decoding below read the fixed fields without checking the length again.
    // A Hello, for one, passes only with 10 bytes, and a Holder with 6 to 261.
    std::uint32_t minimum = 0;
    std::uint32_t maximum = kMaxPayload;
    switch (type) {
        case FrameType::Hello:
            minimum = maximum = kMagicSize + 2;
            break;
        case FrameType::Unit:
            minimum = 5;
            break;
        case FrameType::Open:
        case FrameType::Close:
            minimum = maximum = 4;
            break;
        case FrameType::Data:
            minimum = 4;
            break;
        case FrameType::WriteResult:
        case FrameType::State:
            minimum = maximum = 5;
            break;
        case FrameType::Credit:
            minimum = maximum = 8;
            break;
        case FrameType::Goodbye:
            minimum = 0;
            break;
        case FrameType::Replay:
        case FrameType::Dropped:
        case FrameType::People:
            minimum = 4;
            break;
        case FrameType::Holder:
            minimum = 6;
            maximum = 6 + kMaxPersonName;
            break;
        case FrameType::TakeOver:
            minimum = maximum = 4;
            break;
    }
    if (length < minimum || length > maximum) {
        return Fail(TypeText(typeByte) + " with a payload of " + std::to_string(length) + " bytes");
    }
    if (Buffered() < kHeaderSize + length) return std::nullopt;
    const char* payload = header + kHeaderSize;
    // Only m_start moves, so `header` and `payload` still point at the frame's bytes; the next
    // Feed erases them.
    m_start += kHeaderSize + length;

    Frame frame;
    frame.type = type;
    switch (type) {
        case FrameType::Hello: {
            if (std::string_view(payload, kMagicSize) != std::string_view(kMagic, kMagicSize)) {
                return Fail("the peer does not speak the Kestrune site protocol");
            }
            const auto* version = reinterpret_cast<const unsigned char*>(payload + kMagicSize);
            frame.value = (std::uint32_t{version[0]} << 8) | version[1];
            if (m_helloSeen) return Fail("a second greeting");
            // A default decoder takes kProtocolVersion only. Otherwise a newer peer is accepted
            // and the lower version wins: with m_highest 2, an offer of 3 gives a session of 2 and
            // an offer of 1 gives 1. Version 0 is refused either way.
            if (frame.value < kProtocolVersion || (m_strict && frame.value != m_highest)) {
                return Fail("the peer speaks protocol version " + std::to_string(frame.value) +
                            ", this side version " + std::to_string(m_highest));
            }
            m_helloSeen = true;
            m_peerVersion = static_cast<std::uint16_t>(frame.value);
            m_version = m_peerVersion < m_highest ? m_peerVersion : m_highest;
            break;
        }
        case FrameType::Unit: {
            frame.unit = GetU32(payload);
            const auto present = static_cast<unsigned char>(payload[4]);
            if (present > 1) return Fail("a unit frame with presence " + std::to_string(present));
            frame.value = present;
            frame.bytes.assign(payload + 5, length - 5);
            break;
        }
        case FrameType::Open:
        case FrameType::Close:
            frame.unit = GetU32(payload);
            break;
        case FrameType::Data:
            frame.unit = GetU32(payload);
            frame.bytes.assign(payload + 4, length - 4);
            break;
        case FrameType::WriteResult:
        case FrameType::State: {
            frame.unit = GetU32(payload);
            frame.value = static_cast<unsigned char>(payload[4]);
            // The upper limit depends on the session: a WriteResult of 5 passes in version 2 and
            // breaks a version 1 stream. A State is 0 or 1 in both.
            const std::uint32_t last = type == FrameType::State ? 1
                                       : m_version >= 2         ? kLastWriteResult
                                                                : kLastVersion1WriteResult;
            if (frame.value > last) {
                return Fail(TypeText(typeByte) + " with value " + std::to_string(frame.value));
            }
            break;
        }
        case FrameType::Credit:
            frame.unit = GetU32(payload);
            frame.value = GetU32(payload + 4);
            break;
        case FrameType::Goodbye:
            frame.bytes.assign(payload, length);
            break;
        case FrameType::Replay:
        case FrameType::Dropped:
        case FrameType::TakeOver:
            frame.unit = GetU32(payload);
            // A TakeOver is exactly 4 bytes long by now, so this leaves its `bytes` empty.
            frame.bytes.assign(payload + 4, length - 4);
            break;
        case FrameType::Holder: {
            frame.unit = GetU32(payload);
            frame.value = static_cast<unsigned char>(payload[4]);
            frame.change = static_cast<unsigned char>(payload[5]);
            if (frame.value > kLastPart || frame.change > kLastHolderChange) {
                return Fail("a holder frame with part " + std::to_string(frame.value) +
                            " and change " + std::to_string(frame.change));
            }
            frame.bytes.assign(payload + 6, length - 6);
            break;
        }
        case FrameType::People: {
            frame.unit = GetU32(payload);
            std::size_t at = 4;
            while (at < length) {
                const std::size_t size = static_cast<unsigned char>(payload[at]);
                // `at` is below `length` here, so the subtraction cannot wrap. With length 10 and
                // `at` 4, a name of 5 just fits and one of 6 is refused.
                if (size > length - at - 1) return Fail("a people frame with a cut name");
                frame.names.emplace_back(payload + at + 1, size);
                at += 1 + size;
            }
            break;
        }
    }
    return frame;
}

}  // namespace Remote
