/*
 * Output from the child arrives on the process's reader thread in Decode, which sorts decoded
 * frames into a frame list and per-unit byte strings, all under m_mutex. The test's thread polls
 * that state through the Wait methods or copies it out through the getters, so no reference to
 * shared state leaves the class. Everything sent, including the credit Decode grants, goes through
 * Write under a second mutex. The two mutexes are never held together, so there is no lock order
 * to keep.
 */
#include "ServiceClient.h"

#include "FrameLog.h"
#include "PollUntil.h"

namespace {

// An upper bound rather than a delay: each wait returns as soon as its condition holds or the
// stream ends.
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

// The child can produce output as soon as m_process is constructed, so Decode may run before this
// constructor returns. That works because m_process is declared last: the decoder, the mutexes and
// the maps it uses already exist.
ServiceClient::ServiceClient(const std::vector<std::string>& command, std::uint16_t version,
                             bool grantsCredit)
    : m_version(version),
      m_grantsCredit(grantsCredit),
      m_decoder(version),
      m_process(ChildOptions(command, [this](std::string_view piece) { Decode(piece); })) {}

// The flag is set under the lock, so credit the reader thread still wants to send is dropped
// instead of written to a closed input. The lock is released when the body ends, before m_process
// is destroyed; a reader waiting in Write can then go on and finish.
ServiceClient::~ServiceClient() {
    std::lock_guard lock(m_writeMutex);
    m_inputClosed = true;
    m_process.CloseInput();
}

void ServiceClient::Write(std::string_view bytes) {
    std::lock_guard lock(m_writeMutex);
    if (!m_inputClosed) m_process.Write(bytes);
}

Remote::Frame ServiceClient::UnitFrame(Remote::FrameType type, std::uint32_t unit) {
    Remote::Frame frame;
    frame.type = type;
    frame.unit = unit;
    return frame;
}

// An empty piece marks the end of the child's output. A piece need not line up with frames: the
// loop takes out as many as Next yields.
void ServiceClient::Decode(std::string_view piece) {
    std::string credit;
    {
        std::lock_guard lock(m_mutex);
        if (piece.empty()) {
            m_ended = true;
            return;
        }
        m_decoder.Feed(piece.data(), piece.size());
        while (auto frame = m_decoder.Next()) {
            if (frame->type == Remote::FrameType::Data ||
                frame->type == Remote::FrameType::Replay) {
                if (m_grantsCredit && !frame->bytes.empty()) {
                    // Credit equals the payload size and is granted per frame: a Data frame of 5
                    // bytes and a Replay frame of 3 in one piece give two Credit frames, 5 and 3,
                    // sent in a single write.
                    Remote::Frame grant = UnitFrame(Remote::FrameType::Credit, frame->unit);
                    grant.value = static_cast<std::uint32_t>(frame->bytes.size());
                    Remote::AppendFrame(grant, credit);
                }
                if (frame->type == Remote::FrameType::Data) {
                    // Output may be split over several frames, so bytes are appended; a wait can
                    // then find text that spans a frame boundary. A Replay frame without bytes
                    // ends the replay and earns no credit.
                    m_data[frame->unit] += frame->bytes;
                } else if (frame->bytes.empty()) {
                    m_replayEnded[frame->unit] = true;
                } else {
                    m_replay[frame->unit] += frame->bytes;
                }
                continue;
            }
            m_frames.push_back(std::move(*frame));
        }
    }
    // Sent only after m_mutex is released, so that a write that blocks does not also hold up the
    // test's waits and getters.
    if (!credit.empty()) Write(credit);
}

void ServiceClient::Send(const Remote::Frame& frame) {
    std::string bytes;
    Remote::AppendFrame(frame, bytes);
    Write(bytes);
}

void ServiceClient::Line(std::uint32_t unit, const std::string& bytes) {
    Remote::Frame frame = UnitFrame(Remote::FrameType::Data, unit);
    frame.bytes = bytes;
    Send(frame);
}

// Data and Replay frames are not in the list searched here, so a `match` for them never succeeds.
// The result is empty when the stream ended or the time ran out without a match.
std::optional<Remote::Frame> ServiceClient::WaitForFrame(
    const std::function<bool(const Remote::Frame&)>& match, std::size_t from) {
    std::optional<Remote::Frame> found;
    PollUntil(
        [&] {
            std::lock_guard lock(m_mutex);
            found = FirstMatching(m_frames, match, from);
            return found.has_value() || m_ended;
        },
        kLimit);
    return found;
}

// Taken before an action and passed to WaitForFrame as `from`, this count makes the wait ignore
// frames that came earlier.
std::size_t ServiceClient::FrameCount() const {
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

std::vector<Remote::Frame> ServiceClient::Frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

// The search starts at the first frame kept, so a unit announced before the call is found too.
// Unit frames with value 0 are passed over.
std::optional<std::uint32_t> ServiceClient::WaitForUnit(const std::string& name) {
    const auto frame = WaitForFrame([&](const Remote::Frame& candidate) {
        return candidate.type == Remote::FrameType::Unit && candidate.bytes == name &&
               candidate.value != 0;
    });
    if (!frame) return std::nullopt;
    return frame->unit;
}

// Here `from` is a byte offset into the unit's data, not a frame index.
bool ServiceClient::WaitForData(std::uint32_t unit, const std::string& text, std::size_t from) {
    const auto has = [&] {
        std::lock_guard lock(m_mutex);
        const std::string& data = m_data[unit];
        return data.size() > from && data.find(text, from) != std::string::npos;
    };
    // Polling also stops when the stream ends, so has() is asked once more to tell the two apart.
    // Text that came just before the end still counts.
    return PollUntil([&] { return has() || StreamEnded(); }, kLimit) && has();
}

bool ServiceClient::WaitForDataSize(std::uint32_t unit, std::size_t size) {
    const auto has = [&] {
        std::lock_guard lock(m_mutex);
        return m_data[unit].size() >= size;
    };
    return PollUntil([&] { return has() || StreamEnded(); }, kLimit) && has();
}

bool ServiceClient::WaitForReplayEnd(std::uint32_t unit) {
    const auto has = [&] {
        std::lock_guard lock(m_mutex);
        return m_replayEnded[unit];
    };
    return PollUntil([&] { return has() || StreamEnded(); }, kLimit) && has();
}

// Uses find because operator[] would insert an entry and cannot be called on a const map; a unit
// without data gives an empty string.
std::string ServiceClient::DataOf(std::uint32_t unit) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_data.find(unit);
    return found == m_data.end() ? std::string() : found->second;
}

std::string ServiceClient::ReplayOf(std::uint32_t unit) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_replay.find(unit);
    return found == m_replay.end() ? std::string() : found->second;
}

// Results come in order of arrival, so a test can pair them with the lines it sent to the unit.
std::vector<Remote::WriteResult> ServiceClient::ResultsOf(std::uint32_t unit) const {
    std::lock_guard lock(m_mutex);
    std::vector<Remote::WriteResult> results;
    for (const Remote::Frame& frame : m_frames) {
        if (frame.type == Remote::FrameType::WriteResult && frame.unit == unit) {
            results.push_back(static_cast<Remote::WriteResult>(frame.value));
        }
    }
    return results;
}

bool ServiceClient::StreamEnded() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}
