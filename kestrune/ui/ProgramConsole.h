// Where the program's console output goes. On Windows a window program has no console of its
// own: started from one (cmd, PowerShell) it writes --help, --list, its messages and its log
// lines there, as a program started from a shell does elsewhere; output already redirected to a
// file or pipe stays so. Elsewhere nothing changes.
#pragma once

// Call first in main(), before anything is printed or logged.
void UseStartingConsole();
