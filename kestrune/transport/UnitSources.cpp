#include "transport/UnitSources.h"

#include <utility>

#include "serial/SerialPortSetting.h"
#include "serial/SerialSurvey.h"

void UnitSources::TakeSettings(SettingsFile& settings) {
    SetSerialPortsInForce(std::move(settings.serialPorts));
}

bool UnitSources::AnyConfigured() { return !SerialPortsInForce().empty(); }

UnitSources::~UnitSources() { Stop(); }

void UnitSources::Start() { m_serialPorts.Start(SerialPortsInForce()); }

void UnitSources::Stop() { m_serialPorts.Stop(); }

int UnitSources::List(std::string& lines) { return ListSerialPorts(SerialPortsInForce(), lines); }
