/*
 * Leaves polling and event handling to QTest::qWaitFor, with the limit in milliseconds.
 */
#include "support/WaitUntil.h"

#include <QTest>

bool WaitUntil(const std::function<bool()>& condition, int limitMs) {
    return QTest::qWaitFor(condition, limitMs);
}
