// Encoding and decoding of site-protocol frames. The decoder takes bytes as they come, in pieces
// of any size, and hands out whole frames; a frame that breaks the protocol ends the stream with
// a reason, and nothing after it is decoded.
#pragma once

#include <cstddef>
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
Frame HelloFrame();

class FrameDecoder {
public:
    void Feed(const char* data, std::size_t length);
    // The next whole frame, or nullopt when more bytes are needed or the stream is broken.
    std::optional<Frame> Next();
    bool Broken() const { return !m_error.empty(); }
    // Why the stream is broken, for a message; empty while it is not.
    const std::string& Error() const { return m_error; }
    // Bytes held that do not yet make a whole frame.
    std::size_t Buffered() const { return m_buffer.size() - m_start; }

private:
    std::optional<Frame> Fail(std::string reason);

    std::string m_buffer;
    std::size_t m_start = 0;  // first byte not yet decoded
    std::string m_error;
    bool m_helloSeen = false;
};

}  // namespace Remote
