// The offscreen platform warns "This plugin does not support propagateSizeHints()" for every
// window shown; in a test log or a table of figures that hides what matters.
#pragma once

// Drops exactly that message; every other message goes where it went before. Call once, after
// the QApplication exists or before, from the main thread.
void DropOffscreenSizeHintsWarning();
