/*
 * Plays the peer of a framed byte stream: frames go out through the child's input, and the output
 * callback decodes what comes back into m_frames. The waits poll that list under m_mutex rather
 * than being woken. Frames are only ever appended, so an index from FrameCount stays a valid
 * starting point for WaitForFrame. Once the stream has ended, the frame and data waits stop early
 * instead of running to the limit.
 */
#include "SiteClient.h"

#include <sys/wait.h>

#include <cerrno>

#include "FrameLog.h"
#include "PollUntil.h"

namespace {

// Holds for each wait on its own, so the waits of one test can add up to more.
constexpr std::chrono::seconds kLimit(60);

ChildProcess::Options ChildOptions(const std::vector<std::string>& command,
                                   std::function<void(std::string_view)> onOutput) {
    ChildProcess::Options options;
    options.command = command;
    options.ownSession = true;
    options.onOutput = std::move(onOutput);
    return options;
}

}  // namespace

SiteClient::SiteClient(const std::vector<std::string>& command)
    : m_process(ChildOptions(command, [this](std::string_view piece) { Decode(piece); })) {}

void SiteClient::Decode(std::string_view piece) {
    std::lock_guard lock(m_mutex);
    // An empty piece marks the end of the output; frames decoded before it stay available.
    if (piece.empty()) {
        m_ended = true;
        return;
    }
    m_decoder.Feed(piece.data(), piece.size());
    while (auto frame = m_decoder.Next()) m_frames.push_back(std::move(*frame));
}

void SiteClient::SendRaw(const std::string& bytes) { m_process.Write(bytes); }

void SiteClient::Send(const Remote::Frame& frame) {
    std::string bytes;
    Remote::AppendFrame(frame, bytes);
    SendRaw(bytes);
}

void SiteClient::Open(std::uint32_t unit) {
    Remote::Frame frame;
    frame.type = Remote::FrameType::Open;
    frame.unit = unit;
    Send(frame);
}

void SiteClient::Close(std::uint32_t unit) {
    Remote::Frame frame;
    frame.type = Remote::FrameType::Close;
    frame.unit = unit;
    Send(frame);
}

void SiteClient::Line(std::uint32_t unit, const std::string& bytes) {
    Remote::Frame frame;
    frame.type = Remote::FrameType::Data;
    frame.unit = unit;
    frame.bytes = bytes;
    Send(frame);
}

// `match` runs with m_mutex held, and the mutex is not recursive: it must not call FrameCount,
// DataOf or another method that locks.
std::optional<Remote::Frame> SiteClient::WaitForFrame(
    const std::function<bool(const Remote::Frame&)>& match, std::size_t from) {
    std::optional<Remote::Frame> found;
    PollUntil(
        [&] {
            std::lock_guard lock(m_mutex);
            found = FirstMatching(m_frames, match, from);
            // The search comes before the look at m_ended under the same lock, so a frame that
            // came just before the end is still returned.
            return found.has_value() || m_ended;
        },
        kLimit);
    return found;
}

// Searches from the first frame, so an earlier announcement matches even if a later one says the
// opposite.
std::optional<std::uint32_t> SiteClient::WaitForUnit(const std::string& name, bool present) {
    const auto frame = WaitForFrame([&](const Remote::Frame& candidate) {
        return candidate.type == Remote::FrameType::Unit && candidate.bytes == name &&
               (candidate.value != 0) == present;
    });
    if (!frame) return std::nullopt;
    return frame->unit;
}

std::string SiteClient::DataOf(std::uint32_t unit) const {
    std::lock_guard lock(m_mutex);
    std::string data;
    for (const Remote::Frame& frame : m_frames) {
        if (frame.type == Remote::FrameType::Data && frame.unit == unit) data += frame.bytes;
    }
    return data;
}

// The poll also succeeds when the stream ends, hence the second search. Data is joined across
// frames first, so text split between two of them is found.
bool SiteClient::WaitForData(std::uint32_t unit, const std::string& text) {
    return PollUntil([&] { return DataOf(unit).find(text) != std::string::npos || StreamEnded(); },
                     kLimit) &&
           DataOf(unit).find(text) != std::string::npos;
}

std::vector<Remote::Frame> SiteClient::Frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

bool SiteClient::StreamEnded() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

std::string SiteClient::DecodeError() const {
    std::lock_guard lock(m_mutex);
    return m_decoder.Error();
}

int SiteClient::Wait() {
    const std::optional<int> raw = m_process.Wait(kLimit);
    if (!raw) return -1;
    // As shells report it: exit status 3 gives 3, an end by SIGTERM (15) gives 143.
    return WIFEXITED(*raw) ? WEXITSTATUS(*raw) : 128 + WTERMSIG(*raw);
}

bool SiteClient::WaitForDataSize(std::uint32_t unit, std::size_t size) {
    return PollUntil([&] { return DataOf(unit).size() >= size || StreamEnded(); }, kLimit) &&
           DataOf(unit).size() >= size;
}

std::size_t SiteClient::FrameCount() const {
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}
