// Which attached unit the terminal connects to: the one named, or the only one attached.
#pragma once

#include <string>
#include <vector>

#include "unit/SystemId.h"

struct AttachedUnit {
    SystemId id;
    std::string name;
};

struct UnitChoice {
    enum class Outcome { Chosen, NoneYet, Several };
    Outcome outcome = Outcome::NoneYet;
    SystemId id = 0;
    std::string message;  // for Several: what to tell the user
};

// `wanted` empty: the only unit attached. NoneYet while nothing fits and waiting may help.
UnitChoice ChooseUnit(const std::vector<AttachedUnit>& attached, const std::string& wanted);
// The final word once waiting is over and ChooseUnit still says NoneYet.
std::string NoUnitMessage(const std::vector<AttachedUnit>& attached, const std::string& wanted);
// Said once the units present at start are known and none fits: what the wait is for.
std::string WaitingMessage(const std::vector<AttachedUnit>& attached, const std::string& wanted,
                           long long seconds);
