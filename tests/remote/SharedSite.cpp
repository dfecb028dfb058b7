// A far end that speaks version 2 of the site protocol as the site service does, on a script,
// for the tests to run behind a real sshd in place of kestrune-term --serve:
//   shared_site MODE
// shared        "Shared PBX", held by alice (root watches): State, Holder, People, a replay,
//               then live bytes; root's lines are refused until it takes over, then written and
//               echoed ("echo: LINE"); the line "give" has alice take the input back
// replay-flood  a replay one byte longer than 64 KiB
// dropped       the unit is dropped for the desktop right after its first opening; a second
//               Open gets a replay of its own and the bytes "second"
// old           a site of a build from before version 2: greets with 1 at once and ends the
//               session when offered another version; offered 1, it names "Old PBX"
// people-flood  3000 People frames for "Busy PBX" at once
// holder-first  a Holder frame for "Eager PBX" before the desktop opened it
// replay-twice  "Twice PBX" replays its earlier output twice for one opening
// Each mode ends with the desktop's end of the session (its standard input).
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/FrameCodec.h"

namespace {

using Remote::Frame;
using Remote::FrameType;

constexpr std::uint32_t kUnit = 0;

bool WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

Frame Make(FrameType type, std::uint32_t value = 0, std::string bytes = {}) {
    Frame frame;
    frame.type = type;
    frame.unit = kUnit;
    frame.value = value;
    frame.bytes = std::move(bytes);
    return frame;
}

Frame Holder(Remote::Part part, Remote::HolderChange change, std::string holder) {
    Frame frame = Make(FrameType::Holder, static_cast<std::uint32_t>(part), std::move(holder));
    frame.change = static_cast<std::uint32_t>(change);
    return frame;
}

Frame People(std::vector<std::string> names) {
    Frame frame = Make(FrameType::People);
    frame.names = std::move(names);
    return frame;
}

class Desktop {
public:
    explicit Desktop(Remote::FrameDecoder decoder) : m_decoder(std::move(decoder)) {}
    // The desktop's next frame; nullopt at the end of its stream or a broken one.
    std::optional<Frame> Next() {
        for (;;) {
            if (auto frame = m_decoder.Next()) return frame;
            if (m_decoder.Broken()) return std::nullopt;
            char buffer[4096];
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) return std::nullopt;
            m_decoder.Feed(buffer, static_cast<std::size_t>(count));
        }
    }
    // Skips credit and the like until a frame of `type`.
    std::optional<Frame> NextOf(FrameType type) {
        while (auto frame = Next()) {
            if (frame->type == type) return frame;
        }
        return std::nullopt;
    }
    const Remote::FrameDecoder& Decoder() const { return m_decoder; }

private:
    Remote::FrameDecoder m_decoder;
};

void Send(const Frame& frame) {
    std::string out;
    Remote::AppendFrame(frame, out);
    WriteAll(out);
}

// As an older build: strict about its one version.
int OldSite() {
    Send(Remote::HelloFrame(Remote::kProtocolVersion));
    Desktop desktop{Remote::FrameDecoder()};
    if (!desktop.Next()) {
        Frame goodbye;
        goodbye.type = FrameType::Goodbye;
        goodbye.bytes = desktop.Decoder().Error();
        Send(goodbye);
        return 0;
    }
    Send(Make(FrameType::Unit, 1, "Old PBX"));
    while (desktop.Next()) {
    }
    return 0;
}

// The opening of the unit as the service answers it: State, who holds it, who is on, the replay.
void AnswerOpen(Remote::Part part, const std::string& holder, const std::string& replay) {
    std::string out;
    Remote::AppendFrame(Make(FrameType::State, 1), out);
    Remote::AppendFrame(Holder(part, Remote::HolderChange::Opened, holder), out);
    Remote::AppendFrame(People({"alice", "root"}), out);
    Remote::AppendReplay(kUnit, replay, out);
    WriteAll(out);
}

int Shared(Desktop& desktop) {
    Send(Make(FrameType::Unit, 1, "Shared PBX"));
    Send(People({"alice"}));
    if (!desktop.NextOf(FrameType::Open)) return 0;
    AnswerOpen(Remote::Part::Watching, "alice", "earlier line\r\n");
    std::string out;
    Remote::AppendData(kUnit, "live line\r\n", out);
    WriteAll(out);
    bool holding = false;
    while (auto frame = desktop.Next()) {
        out.clear();
        if (frame->type == FrameType::TakeOver) {
            holding = true;
            Remote::AppendFrame(
                Holder(Remote::Part::Holding, Remote::HolderChange::TakenOver, "root"), out);
        } else if (frame->type == FrameType::Data && !holding) {
            Remote::AppendFrame(Make(FrameType::WriteResult,
                                     static_cast<std::uint32_t>(Remote::WriteResult::Refused)),
                                out);
        } else if (frame->type == FrameType::Data) {
            Remote::AppendFrame(Make(FrameType::WriteResult, 0), out);
            if (frame->bytes == "give\r") {
                holding = false;
                Remote::AppendFrame(
                    Holder(Remote::Part::Watching, Remote::HolderChange::TakenOver, "alice"), out);
            } else {
                Remote::AppendData(kUnit, "echo: " + frame->bytes + "\n", out);
            }
        }
        if (!out.empty() && !WriteAll(out)) return 0;
    }
    return 0;
}

int ReplayFlood(Desktop& desktop) {
    Send(Make(FrameType::Unit, 1, "Replaying PBX"));
    if (!desktop.NextOf(FrameType::Open)) return 0;
    AnswerOpen(Remote::Part::Holding, "root", std::string(Remote::kReplayBytes + 1, 'r'));
    while (desktop.Next()) {
    }
    return 0;
}

int Dropped(Desktop& desktop) {
    Send(Make(FrameType::Unit, 1, "Dropping PBX"));
    if (!desktop.NextOf(FrameType::Open)) return 0;
    AnswerOpen(Remote::Part::Watching, "alice", "");
    std::string out;
    Remote::AppendData(kUnit, "first\r\n", out);
    Remote::AppendFrame(Make(FrameType::Dropped, 0, "it fell behind"), out);
    WriteAll(out);
    if (!desktop.NextOf(FrameType::Open)) return 0;
    AnswerOpen(Remote::Part::Watching, "alice", "again\r\n");
    out.clear();
    Remote::AppendData(kUnit, "second\r\n", out);
    WriteAll(out);
    while (desktop.Next()) {
    }
    return 0;
}

int Hostile(Desktop& desktop, const std::string& mode) {
    std::string out;
    if (mode == "people-flood") {
        Remote::AppendFrame(Make(FrameType::Unit, 1, "Busy PBX"), out);
        for (int i = 0; i < 3000; ++i) Remote::AppendFrame(People({"u" + std::to_string(i)}), out);
    } else if (mode == "holder-first") {
        Remote::AppendFrame(Make(FrameType::Unit, 1, "Eager PBX"), out);
        Remote::AppendFrame(Holder(Remote::Part::Holding, Remote::HolderChange::Opened, "root"),
                            out);
    } else {
        Send(Make(FrameType::Unit, 1, "Twice PBX"));
        if (!desktop.NextOf(FrameType::Open)) return 0;
        AnswerOpen(Remote::Part::Holding, "root", "once\r\n");
        Remote::AppendReplay(kUnit, "twice\r\n", out);
    }
    WriteAll(out);
    while (desktop.Next()) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "old") return OldSite();
    // The service waits for the desktop's offer and answers with the lower version.
    Desktop desktop{Remote::FrameDecoder(Remote::kHighestVersion)};
    const auto hello = desktop.Next();
    if (!hello || hello->type != FrameType::Hello) return 0;
    Send(Remote::HelloFrame(desktop.Decoder().Version()));
    if (mode == "shared") return Shared(desktop);
    if (mode == "replay-flood") return ReplayFlood(desktop);
    if (mode == "dropped") return Dropped(desktop);
    if (mode == "people-flood" || mode == "holder-first" || mode == "replay-twice") {
        return Hostile(desktop, mode);
    }
    return 2;
}
