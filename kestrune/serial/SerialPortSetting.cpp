/*
 * Turns the text of a serial= line into a SerialPortSetting and holds the list of ports in force.
 * The parser takes three words off the front of the text and treats the rest as the name, which
 * may therefore contain blanks. The list has no lock, so it has to be set before other threads
 * read it.
 */
#include "serial/SerialPortSetting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace {

// The same rates as the cases of SpeedConstant in SerialPortDevice.cpp. One added here alone would
// parse, but Open would refuse it.
constexpr std::array<std::uint32_t, 30> kStandardSpeeds = {
    50,     75,     110,     134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

constexpr std::string_view kSpace = " \t";

// The next word of `text`, which loses it and the blanks before it.
std::string_view NextWord(std::string_view& text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(first);
    // The last word has no blank after it: find_first_of gives npos, which min turns into the
    // text's size.
    const std::size_t end = std::min(text.find_first_of(kSpace), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// Blanks inside stay. For "  Office 3 " the first kept index is 2 and the last 9, so 8 characters
// remain.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

bool IsStandardSerialSpeed(std::uint32_t speed) {
    return std::find(kStandardSpeeds.begin(), kStandardSpeeds.end(), speed) !=
           kStandardSpeeds.end();
}

// `setting` is written only after every check has passed, so a refused line leaves it as it was.
bool ParseSerialPortSetting(std::string_view text, SerialPortSetting& setting, std::string& error) {
    const std::string_view path = NextWord(text);
    const std::string_view speed = NextWord(text);
    const std::string_view format = NextWord(text);
    if (path.empty() || speed.empty() || format.empty()) {
        error = "expected serial=PATH SPEED FORMAT [NAME], e.g. serial=/dev/ttyUSB0 115200 8N1";
        return false;
    }
    if (path.front() != '/') {
        error = "the serial port's path is not absolute: " + std::string(path);
        return false;
    }
    std::uint32_t rate = 0;
    const auto [end, failure] = std::from_chars(speed.data(), speed.data() + speed.size(), rate);
    // The number must fill the whole word: "9600x" stops at the x and is refused, as is a value
    // too big for 32 bits.
    if (failure != std::errc() || end != speed.data() + speed.size() ||
        !IsStandardSerialSpeed(rate)) {
        error = "not a standard serial speed: " + std::string(speed);
        return false;
    }
    // 8n1 is as common as 8N1.
    const char parity = format.size() == 3
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(format[1])))
                            : '\0';
    if (format.size() != 3 || format[0] < '5' || format[0] > '8' ||
        (parity != 'N' && parity != 'E' && parity != 'O') ||
        (format[2] != '1' && format[2] != '2')) {
        error =
            "not a serial format (data bits 5-8, parity N, E or O, stop bits 1 or 2, "
            "e.g. 8N1): " +
            std::string(format);
        return false;
    }
    std::string_view name = Trimmed(text);
    if (name.empty()) {
        // A slash is certain to be found, as the path begins with one. "/dev/ttyUSB0" gives
        // "ttyUSB0"; "/dev/" leaves nothing and is refused.
        const std::size_t slash = path.find_last_of('/');
        name = path.substr(slash + 1);
        if (name.empty()) {
            error = "the serial port's path names a folder: " + std::string(path);
            return false;
        }
    }
    setting.path = std::string(path);
    setting.speed = rate;
    setting.dataBits = format[0] - '0';
    setting.parity = parity;
    setting.stopBits = format[2] - '0';
    setting.name = std::string(name);
    return true;
}

namespace {

// Built on first use, so it is ready even for a caller that runs during static initialization.
std::vector<SerialPortSetting>& Configured() {
    static std::vector<SerialPortSetting> ports;
    return ports;
}

}  // namespace

void SetSerialPortsInForce(std::vector<SerialPortSetting> ports) {
    Configured() = std::move(ports);
}

const std::vector<SerialPortSetting>& SerialPortsInForce() { return Configured(); }
