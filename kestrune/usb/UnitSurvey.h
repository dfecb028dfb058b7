// Kestrune --list without the windows: which matching units the USB layer sees, and whether
// each could be opened. Toolkit-free, so that a console run needs no display.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "usb/UnitModels.h"
#include "usblib/UsbLib.h"

struct SurveyedUnit {
    std::string name;  // as the unit list shows it; empty when not opened
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t busNumber = 0;
    std::uint8_t deviceAddress = 0;
    UsbStatus status = kUsbSuccess;  // kUsbSuccess: opened and claimed
};

struct UnitSurvey {
    std::vector<UnitModel> models;    // looked for
    std::string startFailure;         // not empty: the USB library did not start
    std::vector<SurveyedUnit> units;  // by bus and address
};

// Starts the USB layer on the selected backend for `models`, waits at most `wait` (less once
// units have been reported and a short quiet spell follows), lets every unit go again.
UnitSurvey SurveyUnits(const std::vector<UnitModel>& models, std::chrono::milliseconds wait);

// One line per unit, e.g. `"PBX 1" 1209:0001 on bus 001 device 004: opened`.
std::string SurveyLine(const SurveyedUnit& unit);
// The lines of a whole survey (a line for a start failure too, and for none unless `othersFound`:
// units at sites follow), and the exit status: 0 when at least one unit could be opened, 1
// otherwise.
int PrintSurvey(const UnitSurvey& survey, std::FILE* out, bool othersFound = false);
