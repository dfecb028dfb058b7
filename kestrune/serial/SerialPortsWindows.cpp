// Windows has COM ports, not termios: until they are built, each serial= port is reported once
// as not opened, with the reason, and no unit joins the registry.
#include "serial/SerialPorts.h"
#include "serial/SerialSurvey.h"
#include "usb/UnitListWindow.h"

namespace {

constexpr const char* kNotHere = "serial ports are not supported on Windows yet";

}  // namespace

SerialPorts::~SerialPorts() { Stop(); }

void SerialPorts::Start(const std::vector<SerialPortSetting>& ports) {
    for (const SerialPortSetting& port : ports) {
        if (g_pMainDialog != nullptr) g_pMainDialog->PostSerialPortProblem(port.path, kNotHere);
    }
}

void SerialPorts::Stop() {}

int SerialPorts::Looks() const { return 0; }

int ListSerialPorts(const std::vector<SerialPortSetting>& ports, std::string& lines) {
    for (const SerialPortSetting& port : ports) {
        lines += "\"" + port.name + "\" on serial port " + port.path + ": not opened: " + kNotHere +
                 "\n";
    }
    return 0;
}
