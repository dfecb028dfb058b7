// Kestrune --list for serial ports: each configured port with its unit's name, and whether it
// could be opened now or why not. Opens and closes each port once; toolkit-free.
#pragma once

#include <string>
#include <vector>

#include "serial/SerialPortSetting.h"

// Appends one line per port to `lines`; returns the number of ports that could be opened.
int ListSerialPorts(const std::vector<SerialPortSetting>& ports, std::string& lines);
