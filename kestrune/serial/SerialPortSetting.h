// A unit on a serial port, as a `serial=` line of the settings file names it:
// PATH SPEED FORMAT [NAME], e.g. `/dev/serial/by-id/usb-FTDI_...-port0 115200 8N1 Office 3`.
// Text only, no system call: every platform reads the line alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SerialPortSetting {
    std::string path;
    std::uint32_t speed = 0;  // bits per second, one of the standard rates
    int dataBits = 8;         // 5 to 8
    char parity = 'N';        // N, E or O
    int stopBits = 1;         // 1 or 2
    std::string name;         // the unit's name in the list: NAME, else the path's base name
};

// False with `error` saying what is wrong.
bool ParseSerialPortSetting(std::string_view text, SerialPortSetting& setting, std::string& error);

// Whether `speed` is one of the rates termios names (50 to 4000000).
bool IsStandardSerialSpeed(std::uint32_t speed);

// The ports in force for this run (the settings file's serial= lines), for both programs' start.
void SetSerialPortsInForce(std::vector<SerialPortSetting> ports);
const std::vector<SerialPortSetting>& SerialPortsInForce();
