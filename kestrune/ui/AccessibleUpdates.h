// Sits between the widgets and the platform's accessibility bridge, so that a terminal's output
// field can report its text changes itself, held back to a pace a listener can follow, and its
// caret only as the user moves it: the toolkit would report each change, up to sixty a second
// under a stream. Every other report passes unchanged.
#pragma once

#include <QAccessible>

class QAccessibleEvent;

// Sees each report first; true when it is to go no further.
using AccessibleUpdateHook = bool (*)(QAccessibleEvent* event);

// Idempotent; the program's first output field installs it.
void InstallAccessibleUpdateFilter(AccessibleUpdateHook hook);
// Where the reports go on: the platform's bridge (nullptr, the default), or a recorder in a test.
void PassAccessibleUpdatesTo(QAccessible::UpdateHandler next);
// Hands a report on as if the filter were not there.
void PassAccessibleUpdateOn(QAccessibleEvent* event);
// Whether anybody listens: assistive technology, or a recorder.
bool AccessibleUpdatesWanted();
