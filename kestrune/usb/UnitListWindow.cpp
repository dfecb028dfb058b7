/*
 * Holds the pointer through which USB callbacks reach the window.
 */
#include "usb/UnitListWindow.h"

UnitListWindow* g_pMainDialog = nullptr;
