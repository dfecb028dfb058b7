// Why a line was not written, in the words both terminals show the user.
#pragma once

#include <string>

#include "unit/SendFailureObserver.h"

std::string SendFailureText(SendFailure reason);
