// The serial transport's source (transport/UnitSource.h): the units on serial ports (serial=
// lines of the settings file). A thread of their own looks at each port's path every 500 ms; a
// port whose path is there is opened and its unit joins the registry with a SerialPortDevice,
// as the USB arrival callback adds local units, and a port whose path has gone, or that hung
// up, is taken away again. The registry merges a unit
// that comes back by its name, so its open terminal reconnects. A port that is there but
// cannot be opened is reported once per reason.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/SerialPortSetting.h"

class SerialPortDevice;
struct DeviceNode;

class SerialPorts {
public:
    static constexpr std::chrono::milliseconds kLookInterval{500};

    SerialPorts() = default;
    ~SerialPorts();  // Stop
    SerialPorts(const SerialPorts&) = delete;
    SerialPorts& operator=(const SerialPorts&) = delete;

    // Starts looking at the ports; returns at once. Nothing starts without ports.
    void Start(const std::vector<SerialPortSetting>& ports);
    // Ends the looking; the ports' units are absent afterwards. Safe to call again.
    void Stop();
    // Looks at every port made so far; a test waits for one more before it checks.
    int Looks() const;

private:
    struct Port {
        SerialPortSetting setting;
        SerialPortDevice* device = nullptr;  // null while the unit is away
        DeviceNode* node = nullptr;
        std::string lastProblem;
    };

    void Run();
    void Look(Port& port);
    void Arrive(Port& port, SerialPortDevice* device);
    void Leave(Port& port);
    void Report(Port& port, const std::string& problem);

    std::thread m_thread;
    std::vector<Port> m_ports;  // the thread's only, while it runs

    mutable std::mutex m_mutex;  // guards what follows
    std::condition_variable m_wake;
    bool m_stopping = false;
    int m_looks = 0;
};
