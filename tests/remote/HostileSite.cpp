// A far end that is not kestrune-term --serve but speaks just enough of the site protocol to
// misbehave in one way, for the tests to run behind a real sshd in its place:
//   hostile_site MODE [COUNT]
// renames N     one unit renamed N times
// units N       N units, each with a number of its own
// toggle N      one unit gone and back, N changes
// bad-frame     a greeting, a unit, then a frame of no known type
// silent        never a word
// flood N       once the unit is opened, N bytes of data without waiting for credit
// data-first    data for a unit the desktop has not opened
// names         units whose names hold a zero byte, nothing, and control bytes
// late N        a greeting, then N ms later its one unit (a loaded site lists late)
// Each mode then waits for the desktop to end the session (the end of its standard input).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/FrameCodec.h"

namespace {

using Remote::Frame;
using Remote::FrameType;

bool WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

Frame UnitFrame(std::uint32_t number, bool present, std::string name) {
    Frame frame;
    frame.type = FrameType::Unit;
    frame.unit = number;
    frame.value = present ? 1 : 0;
    frame.bytes = std::move(name);
    return frame;
}

Frame UnitOnly(FrameType type, std::uint32_t number, std::uint32_t value) {
    Frame frame;
    frame.type = type;
    frame.unit = number;
    frame.value = value;
    return frame;
}

// Reads the desktop's frames until `type` comes; false at the end of the stream. Takes the
// desktop's offer of any version and speaks 1, as kestrune-term --serve without a service does.
bool WaitFor(FrameType type) {
    Remote::FrameDecoder decoder(Remote::kProtocolVersion);
    char buffer[4096];
    for (;;) {
        while (auto frame = decoder.Next()) {
            if (frame->type == type) return true;
        }
        if (decoder.Broken()) return false;
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) return false;
        decoder.Feed(buffer, static_cast<std::size_t>(count));
    }
}

void WaitForTheEnd() {
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const long count = argc > 2 ? std::atol(argv[2]) : 0;
    std::string out;
    if (mode != "silent") Remote::AppendFrame(Remote::HelloFrame(), out);
    if (mode == "renames") {
        for (long i = 0; i < count; ++i) {
            Remote::AppendFrame(UnitFrame(0, true, "Renamed " + std::to_string(i)), out);
        }
    } else if (mode == "units") {
        for (long i = 0; i < count; ++i) {
            Remote::AppendFrame(
                UnitFrame(static_cast<std::uint32_t>(i), true, "Unit " + std::to_string(i)), out);
        }
    } else if (mode == "toggle") {
        for (long i = 0; i < count; ++i)
            Remote::AppendFrame(UnitFrame(0, i % 2 == 0, "Toggled"), out);
    } else if (mode == "bad-frame") {
        Remote::AppendFrame(UnitFrame(0, true, "Demo PBX 1"), out);
        out += std::string("\xC8\0\0\0\0", 5);  // type 200, no payload
    } else if (mode == "flood") {
        Remote::AppendFrame(UnitFrame(0, true, "Flooder"), out);
        if (!WriteAll(out) || !WaitFor(FrameType::Open)) return 0;
        out.clear();
        Remote::AppendFrame(UnitOnly(FrameType::State, 0, 1), out);
        Remote::AppendData(0, std::string(static_cast<std::size_t>(count), 'f'), out);
    } else if (mode == "data-first") {
        Remote::AppendFrame(UnitFrame(0, true, "Eager"), out);
        Remote::AppendData(0, "unasked", out);
    } else if (mode == "names") {
        Remote::AppendFrame(UnitFrame(0, true, std::string("Demo PBX 1\0", 11)), out);
        Remote::AppendFrame(UnitFrame(1, true, ""), out);
        Remote::AppendFrame(UnitFrame(2, true, "Bell\a\x1b[2J"), out);
    } else if (mode == "late") {
        if (!WriteAll(out)) return 0;
        out.clear();
        ::usleep(static_cast<useconds_t>(count) * 1000);
        Remote::AppendFrame(UnitFrame(0, true, "Late"), out);
    } else if (mode != "silent") {
        return 2;
    }
    WriteAll(out);
    WaitForTheEnd();
    return 0;
}
