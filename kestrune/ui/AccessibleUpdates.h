// Sits between the widgets and the platform's accessibility bridge, so that a terminal's output
// field can hold back its "text inserted" reports: under a stream the field changes up to sixty
// times a second, far more than a screen reader can speak. Every other report passes unchanged.
#pragma once

#include <QAccessible>

class QAccessibleEvent;

// Sees each text insertion in an output field first; true when it took the event over.
using AccessibleInsertHook = bool (*)(QAccessibleEvent* event);

// Idempotent; the program's first output field installs it.
void InstallAccessibleUpdateFilter(AccessibleInsertHook hook);
// Where the reports go on: the platform's bridge (nullptr, the default), or a recorder in a test.
void PassAccessibleUpdatesTo(QAccessible::UpdateHandler next);
// Hands a report on as if the filter were not there.
void PassAccessibleUpdateOn(QAccessibleEvent* event);
