/*
 * Sets up the session of a served unit and turns its writer's failures into protocol results.
 */
#include "term/ServedUnit.h"

#include "unit/SystemRegistry.h"

// Failed, and a value outside the enumeration, end at the last return.
Remote::WriteResult WriteResultOf(SendFailure failure) {
    switch (failure) {
        case SendFailure::NotConnected:
            return Remote::WriteResult::NotConnected;
        case SendFailure::TimedOut:
            return Remote::WriteResult::TimedOut;
        case SendFailure::Stalled:
            return Remote::WriteResult::Stalled;
        case SendFailure::Failed:
            break;
    }
    return Remote::WriteResult::Failed;
}

std::unique_ptr<UnitSession> OpenServedUnit(SystemRegistry& registry, ServeEvents& events,
                                            SystemId id, std::uint32_t number,
                                            std::uint32_t generation, OpenResult& opened) {
    auto session =
        std::make_unique<UnitSession>(registry, id, events.SessionWakes(number, generation));
    // These settings come before `Attach`, and that before `OpenSystem`, so the first bytes and
    // state changes already meet a session that is set up and listening.
    session->ReleaseOnlyWhenTold();
    session->JoinReceivedBlocks();
    session->CutAtStateChanges();
    session->Attach();
    opened = registry.OpenSystem(id);
    if (opened == OpenResult::Opened) return session;
    session->Detach();
    return nullptr;
}
