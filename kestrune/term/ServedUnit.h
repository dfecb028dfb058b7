// A unit served to a site's clients, by --serve and by the site service alike: how it is opened
// through a session of its own, and how its writer's reports go back in the site protocol.
#pragma once

#include <cstdint>
#include <memory>

#include "remote/RemoteProtocol.h"
#include "session/UnitSession.h"
#include "term/ServeEvents.h"
#include "unit/OpenResult.h"
#include "unit/SendFailureObserver.h"
#include "unit/SystemId.h"

class SystemRegistry;

// The site protocol's answer to a line the unit's writer did not write.
Remote::WriteResult WriteResultOf(SendFailure failure);

// Opens the unit through a session whose reader reads on only as far as the caller releases (it
// hands the bytes on to clients), whose blocks are joined and cut at each change of state, and
// whose wakes carry `number` and `generation`. Null, with the unit left closed and without
// observers, when it did not open; `opened` says how it went.
std::unique_ptr<UnitSession> OpenServedUnit(SystemRegistry& registry, ServeEvents& events,
                                            SystemId id, std::uint32_t number,
                                            std::uint32_t generation, OpenResult& opened);
