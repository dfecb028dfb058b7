#include "ui/ProgramConsole.h"

// Standard output and error are the shell's already.
void UseStartingConsole() {}
