#include "transport/UnitSources.h"

#include "serial/SerialPortSetting.h"
#include "serial/SerialSurvey.h"

UnitSources::~UnitSources() { Stop(); }

void UnitSources::Start() { m_serialPorts.Start(SerialPortsInForce()); }

void UnitSources::Stop() { m_serialPorts.Stop(); }

int UnitSources::List(std::string& lines) { return ListSerialPorts(SerialPortsInForce(), lines); }
