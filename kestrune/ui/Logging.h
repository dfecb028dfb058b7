// The program's log: the layers' log seam routed to the toolkit's logging categories
// kestrune.usb, kestrune.unit and kestrune.ui (off by default; --verbose or QT_LOGGING_RULES
// switch them on), one timestamped line each on stderr.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUsb)
Q_DECLARE_LOGGING_CATEGORY(lcUnit)
Q_DECLARE_LOGGING_CATEGORY(lcUi)

// Call once, before anything logs; `verbose` switches every category on.
void SetUpLogging(bool verbose);
