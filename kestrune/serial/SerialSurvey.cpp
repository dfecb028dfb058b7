#include "serial/SerialSurvey.h"

#include <memory>

#include "serial/SerialPortDevice.h"

int ListSerialPorts(const std::vector<SerialPortSetting>& ports, std::string& lines) {
    int opened = 0;
    for (const SerialPortSetting& port : ports) {
        std::string problem;
        const std::unique_ptr<SerialPortDevice> device = SerialPortDevice::Open(port, problem);
        lines += "\"" + port.name + "\" on serial port " + port.path + ": ";
        if (device != nullptr) {
            ++opened;
            lines += "opened\n";
        } else {
            lines += "not opened: " + problem + "\n";
        }
    }
    return opened;
}
