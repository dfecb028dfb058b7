// The serial= line of the settings file: what a good line sets, and why a bad one is refused.
#include <gtest/gtest.h>

#include <string>

#include "serial/SerialPortSetting.h"

namespace {

// Each row is one settings line with the six values it must give. Letter case in the format does
// not matter, but the parity is stored as a capital: "6n2" must give 6, 'N', 2 and "8o1" must give
// 8, 'O', 1.
TEST(SerialPortSettingTest, AGoodLineSetsPortSpeedFormatAndName) {
    const struct {
        const char* text;
        const char* path;
        std::uint32_t speed;
        int dataBits;
        char parity;
        int stopBits;
        const char* name;
    } cases[] = {
        {"/dev/ttyUSB0 115200 8N1 Office 3", "/dev/ttyUSB0", 115200, 8, 'N', 1, "Office 3"},
        // Without a name, the port's base name; a by-id name is kept whole.
        {"/dev/ttyUSB0 9600 7E2", "/dev/ttyUSB0", 9600, 7, 'E', 2, "ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0 4000000 5O1",
         "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", 4000000, 5, 'O', 1,
         "usb-FTDI_FT232R_A1-if00-port0"},
        // Blanks between the words and around the name do not count; inside the name they do.
        {"\t/dev/ttyS0   50\t6n2   PBX  West  ", "/dev/ttyS0", 50, 6, 'N', 2, "PBX  West"},
        {"/dev/ttyACM1 230400 8o1 Ünit", "/dev/ttyACM1", 230400, 8, 'O', 1, "Ünit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each row, so a value left by an earlier row cannot pass for one this line
        // set.
        SerialPortSetting setting;
        std::string error;
        // An assertion that ends the test, because the fields of a refused line would say nothing
        // when compared below.
        ASSERT_TRUE(ParseSerialPortSetting(c.text, setting, error)) << error;
        EXPECT_EQ(setting.path, c.path);
        EXPECT_EQ(setting.speed, c.speed);
        EXPECT_EQ(setting.dataBits, c.dataBits);
        EXPECT_EQ(setting.parity, c.parity);
        EXPECT_EQ(setting.stopBits, c.stopBits);
        EXPECT_EQ(setting.name, c.name);
    }
}

// Rows go from missing words to one wrong word in an otherwise good line, so the reason shows
// which check refused it: 115201 is one off a speed that the good lines use, and "8N" lacks only
// its stop bits.
TEST(SerialPortSettingTest, ABadLineIsRefusedWithTheReasonAndSetsNothing) {
    const struct {
        const char* text;
        const char* reason;  // the start of the error
    } cases[] = {
        {"", "expected serial=PATH SPEED FORMAT [NAME]"},
        {"/dev/ttyUSB0", "expected serial=PATH SPEED FORMAT [NAME]"},
        {"/dev/ttyUSB0 115200", "expected serial=PATH SPEED FORMAT [NAME]"},
        {"ttyUSB0 115200 8N1", "the serial port's path is not absolute: ttyUSB0"},
        {"/dev/ttyUSB0 115201 8N1", "not a standard serial speed: 115201"},
        {"/dev/ttyUSB0 +9600 8N1", "not a standard serial speed: +9600"},
        {"/dev/ttyUSB0 9600baud 8N1", "not a standard serial speed: 9600baud"},
        {"/dev/ttyUSB0 99999999999 8N1", "not a standard serial speed: 99999999999"},
        {"/dev/ttyUSB0 0 8N1", "not a standard serial speed: 0"},
        {"/dev/ttyUSB0 9600 9N1", "not a serial format"},
        {"/dev/ttyUSB0 9600 4N1", "not a serial format"},
        {"/dev/ttyUSB0 9600 8M1", "not a serial format"},
        {"/dev/ttyUSB0 9600 8N3", "not a serial format"},
        {"/dev/ttyUSB0 9600 8N1.5", "not a serial format"},
        {"/dev/ttyUSB0 9600 8N", "not a serial format"},
        {"/dev/ 9600 8N1", "the serial port's path names a folder: /dev/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SerialPortSetting setting;
        std::string error;
        EXPECT_FALSE(ParseSerialPortSetting(c.text, setting, error));
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the error begins with the reason; whatever follows it is free to change.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        // The path is the first word, so storing words as they are read would leave it set when a
        // later one fails, as in "/dev/ttyUSB0 9600 9N1".
        EXPECT_TRUE(setting.path.empty());
    }
}

}  // namespace
