/*
 * Swaps the real capture destination for an in-memory stream: the installed opener ignores the
 * path and the reason, and each stream it makes fills the one shared record, which stays readable
 * after the stream is gone.
 */
#include "CaptureFake.h"

#include <algorithm>

namespace {

class FakeStream final : public CaptureStream {
public:
    FakeStream(CaptureFake::Record record, CaptureFake::Failure failure)
        : m_record(std::move(record)), m_failure(failure) {}

    int Write(const char* data, std::size_t size) override {
        ++m_record->writes;
        std::size_t taken = size;
        if (m_failure.writeLimit >= 0) {
            // Room is counted from the bytes already recorded, so the limit spans writes: limit 4
            // and "abcdef" keep "abcd"; later room is 0.
            const auto room = static_cast<std::size_t>(std::max<long>(
                0, m_failure.writeLimit - static_cast<long>(m_record->bytes.size())));
            taken = std::min(size, room);
        }
        m_record->bytes.append(data, taken);
        return taken < size ? m_failure.writeError : 0;
    }
    int Flush() override {
        ++m_record->flushes;
        return m_failure.flushError;
    }
    int Close() override {
        m_record->closed = true;
        return 0;
    }

private:
    CaptureFake::Record m_record;
    CaptureFake::Failure m_failure;
};

}  // namespace

void UseCaptureFake(CaptureFake::Record record, CaptureFake::Failure failure) {
    SetCaptureOpener(
        [record, failure](const std::string&, std::string&) -> std::unique_ptr<CaptureStream> {
            return std::make_unique<FakeStream>(record, failure);
        });
}
