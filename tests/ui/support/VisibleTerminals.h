// The terminal windows that a unit list window shows at the moment.
#pragma once

#include <vector>

class DeviceTerminal;
class QWidget;

std::vector<DeviceTerminal*> VisibleTerminalsOf(const QWidget& unitList);
