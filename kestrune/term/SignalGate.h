// The end on request (Ctrl+C, SIGTERM, a console closed) as the terminal's loops see it.
#pragma once

#include "platform/SignalGate.h"

using SignalGate = Platform::SignalGate;
