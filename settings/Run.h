// One run of userSettingsUpdate on its command line; the exit status. The entry point is the
// platform's: main (POSIX), wmain (Windows, WindowsMain.cpp).
#pragma once

int RunUserSettingsUpdate(int argc, char* argv[]);
