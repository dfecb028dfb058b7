// What a hostile client of the site service controls: the frames of a version-2 session (the
// greeting is given, so that every input reaches the version-2 frames), the bytes that pass
// through a unit's replay ring and prompt check, and, read as text, a site configuration. The
// decoder must keep to its bounds and hand out frames that encode back to their bytes, the ring
// must hold exactly the latest bytes, and nothing may crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "remote/FrameCodec.h"
#include "term/site/PasswordPrompt.h"
#include "term/site/ReplayRing.h"
#include "term/site/SiteSettings.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "site_service_fuzzer: %s\n", what);
    std::abort();
}

// A small ring, so that short inputs wrap it too.
constexpr std::size_t kRing = 97;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string wire;
    Remote::AppendFrame(Remote::HelloFrame(Remote::kHighestVersion), wire);
    const std::size_t greeting = wire.size();
    wire.append(input);
    Remote::FrameDecoder decoder(Remote::kHighestVersion);
    std::string consumed;
    ReplayRing ring(kRing);
    std::string latest;
    const std::vector<std::string> prompts{"password:", "PIN:"};
    for (std::size_t offset = 0; offset < wire.size(); offset += piece) {
        const std::size_t count = std::min(piece, wire.size() - offset);
        decoder.Feed(wire.data() + offset, count);
        if (decoder.Buffered() > Remote::kHeaderSize + Remote::kMaxPayload + piece) {
            Broken("the decoder holds more than one frame");
        }
        while (const auto frame = decoder.Next()) {
            Remote::AppendFrame(*frame, consumed);
            if (frame->type == Remote::FrameType::Holder &&
                frame->bytes.size() > Remote::kMaxPersonName) {
                Broken("a holder's name above the bound");
            }
            if (frame->type == Remote::FrameType::Data ||
                frame->type == Remote::FrameType::Replay) {
                ring.Append(frame->bytes);
                latest += frame->bytes;
                if (latest.size() > kRing) latest.erase(0, latest.size() - kRing);
                if (ring.Contents() != latest) Broken("the ring does not hold the latest bytes");
                EndsWithPrompt(ring.Tail(64), prompts);
            }
        }
        if (decoder.Broken()) {
            if (decoder.Error().empty()) Broken("broken without a reason");
            break;
        }
    }
    if (decoder.Version() != Remote::kHighestVersion && consumed.size() >= greeting) {
        Broken("the session does not speak version 2");
    }
    if (consumed.size() > wire.size() || consumed != wire.substr(0, consumed.size())) {
        Broken("a decoded frame does not encode back to its bytes");
    }

    SiteSettings settings;
    std::string error;
    if (ParseSiteSettings(input, settings, error)) {
        Person person;
        person.name = "ops";
        person.groups = {"noc"};
        settings.AccessFor(person, "Office 3");
        for (const auto& [unit, lists] : settings.units) settings.AccessFor(person, unit);
    } else if (error.empty()) {
        Broken("a configuration refused without a reason");
    }
    return 0;
}
