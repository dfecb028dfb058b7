/*
 * Polls everything written to the unit so far and, on one thread, queues a reply per CR-ended
 * line. The unit must outlive the responder, whose thread uses it until the destructor joins.
 */
#include "LineResponder.h"

#include <string>

#include "EmulatedUsbUnit.h"

LineResponder::LineResponder(EmulatedUsbUnit* unit) : m_thread([this, unit] { Answer(unit); }) {}

LineResponder::~LineResponder() {
    m_stop = true;
    m_thread.join();
}

void LineResponder::Answer(EmulatedUsbUnit* unit) {
    std::size_t answered = 0;
    while (!m_stop) {
        const std::string written = unit->Written();
        const std::size_t end = written.find('\r', answered);
        if (end == std::string::npos) {
            // Bounded, so that a stop is noticed while the unit is quiet.
            unit->WaitForWrittenBeyond(written.size(), 100);
            continue;
        }
        unit->QueueData("ok " + written.substr(answered, end - answered) + "\r\n> ");
        // Steps over the CR; a half-written line waits for its own.
        answered = end + 1;
    }
}
