// The sources of units that both programs start beside the USB library, each from its lines of
// the settings file: today the serial ports. The desktop program holds one (with its RemoteSites,
// which only it starts), kestrune-term's UsbUnits another, so that --serve and --log-all have these
// units too. A new transport's source is added here once; both programs then start it, stop it
// and list its units. Stop runs before the registry is destroyed.
#pragma once

#include <string>

#include "config/SettingsFile.h"
#include "serial/SerialPorts.h"

class UnitSources {
public:
    // The parts of the settings file (ReadSettingsFile) that hold these sources' settings.
    static constexpr unsigned kSettingsParts = kSerialPortsPart;
    // Puts in force the settings read with kSettingsParts; before any Start or List.
    static void TakeSettings(SettingsFile& settings);
    // Whether the settings in force name any unit of these sources.
    static bool AnyConfigured();

    UnitSources() = default;
    ~UnitSources();  // Stop
    UnitSources(const UnitSources&) = delete;
    UnitSources& operator=(const UnitSources&) = delete;

    // Starts each source on its settings in force; returns at once.
    void Start();
    // Ends each source; their units are absent afterwards. Safe to call again.
    void Stop();

    // Kestrune --list: a line per configured unit of these sources, opened now or why not,
    // appended to `lines`; returns how many could be opened.
    static int List(std::string& lines);

private:
    SerialPorts m_serialPorts;
};
