// Feeds the site protocol's decoder what a hostile or broken peer could send, in pieces of
// varying size, and holds it to its promises: it never crashes, never holds more than one
// frame's worth of bytes, and every frame it hands out encodes back to the bytes it came from.
// Both ends decode with this one decoder, so this covers the site and the desktop; each input
// goes through a version-1 decoder and one that speaks version 2 (the greeting decides which
// frames a session carries).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "remote/FrameCodec.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "site_protocol_fuzzer: %s\n", what);
    std::abort();
}

void Decode(Remote::FrameDecoder& decoder, const char* bytes, std::size_t length,
            std::size_t piece) {
    std::string consumed;  // the bytes of the frames handed out, encoded again
    for (std::size_t offset = 0; offset < length; offset += piece) {
        const std::size_t count = length - offset < piece ? length - offset : piece;
        decoder.Feed(bytes + offset, count);
        if (decoder.Buffered() > Remote::kHeaderSize + Remote::kMaxPayload + piece) {
            Broken("the decoder holds more than one frame");
        }
        while (const auto frame = decoder.Next()) Remote::AppendFrame(*frame, consumed);
        if (decoder.Broken()) {
            if (decoder.Error().empty()) Broken("broken without a reason");
            break;
        }
    }
    if (consumed.size() > length || consumed != std::string(bytes, consumed.size())) {
        Broken("a decoded frame does not encode back to its bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the piece size, so that frames split at every point are tried.
    const std::size_t piece = 1 + data[0] % 64;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    Remote::FrameDecoder first;
    Decode(first, bytes, length, piece);
    Remote::FrameDecoder second(Remote::kHighestVersion);
    Decode(second, bytes, length, piece);
    return 0;
}
