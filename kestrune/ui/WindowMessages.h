// The program's window messages: numbered events posted to a window's one queue, each carrying
// a wParam and an lParam. Any thread may post; the user-interface thread handles them in the
// order they were posted.
#pragma once

#include <QEvent>
#include <cstdint>

class QObject;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr int WM_USER = 0x0400;
inline constexpr int WM_SYSTEMS_CHANGED = WM_USER + 1;   // 0, 0: rebuild the unit list
inline constexpr int WM_START_USB = WM_USER + 2;         // 0, 0: start the USB library
inline constexpr int WM_SYSTEM_DATA = WM_USER + 3;       // 0, 0: the terminal's pending batch waits
inline constexpr int WM_CONNECTION_STATE = WM_USER + 4;  // 1 connected / 0 not, 0
inline constexpr int WM_TERMINAL_CLOSED = WM_USER + 5;   // DeviceTerminal*, 0
inline constexpr int WM_SEND_FAILED = WM_USER + 6;       // SendFailure, 0: a line was not written
inline constexpr int WM_LINE_WRITTEN = WM_USER + 7;      // 0, 0: a line was written

class WindowMessage : public QEvent {
public:
    WindowMessage(int message, WPARAM word, LPARAM value);

    int Message() const { return static_cast<int>(type()); }
    WPARAM wParam;
    LPARAM lParam;
};

// The message when `event` is one of the above, otherwise nullptr.
WindowMessage* AsWindowMessage(QEvent* event);

// Thread-safe, returns at once; the receiver's queue takes ownership of the message.
void PostWindowMessage(QObject* receiver, int message, WPARAM wParam, LPARAM lParam);
