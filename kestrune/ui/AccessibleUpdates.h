// Sits between the widgets and the platform's accessibility bridge, so that a terminal's output
// field can report its new text itself, held back to a pace a listener can follow: the toolkit
// would report each change, up to sixty a second under a stream. Every other report passes
// unchanged.
#pragma once

#include <QAccessible>

class QAccessibleEvent;

// Sees each text insertion first; true when it is to go no further.
using AccessibleInsertHook = bool (*)(QAccessibleEvent* event);

// Idempotent; the program's first output field installs it.
void InstallAccessibleUpdateFilter(AccessibleInsertHook hook);
// Where the reports go on: the platform's bridge (nullptr, the default), or a recorder in a test.
void PassAccessibleUpdatesTo(QAccessible::UpdateHandler next);
// Hands a report on as if the filter were not there.
void PassAccessibleUpdateOn(QAccessibleEvent* event);
// Whether anybody listens: assistive technology, or a recorder.
bool AccessibleUpdatesWanted();
