// The program's window messages: numbered events posted to a window's one queue, each carrying
// a wParam and an lParam. Any thread may post; the user-interface thread handles them in the
// order they were posted.
#pragma once

#include <cstdint>
#include <string>

#include <QEvent>

class QObject;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr int WM_USER = 0x0400;
inline constexpr int WM_SYSTEMS_CHANGED = WM_USER + 1;   // 0, 0: rebuild the unit list
inline constexpr int WM_START_USB = WM_USER + 2;         // 0, 0: start the USB library
inline constexpr int WM_SYSTEM_DATA = WM_USER + 3;       // std::string* (receiver owns it), 0
inline constexpr int WM_CONNECTION_STATE = WM_USER + 4;  // 1 connected / 0 not, 0
inline constexpr int WM_TERMINAL_CLOSED = WM_USER + 5;   // DeviceTerminal*, 0

class WindowMessage : public QEvent {
public:
    WindowMessage(int message, WPARAM wParam, LPARAM lParam);

    int Message() const { return static_cast<int>(type()); }
    WPARAM wParam;
    LPARAM lParam;
};

// A received block on its way to a terminal. Should the message be dropped unhandled (its window
// is destroyed first), the block is freed with it.
class SystemDataMessage : public WindowMessage {
public:
    explicit SystemDataMessage(std::string* text);
    ~SystemDataMessage() override;

    // The handler takes the block over; the message no longer frees it.
    std::string* TakeText();

private:
    std::string* m_text;
};

// The message when `event` is one of the five, otherwise nullptr.
WindowMessage* AsWindowMessage(QEvent* event);

// Thread-safe, returns at once; the receiver's queue takes ownership of the message.
void PostWindowMessage(QObject* receiver, int message, WPARAM wParam, LPARAM lParam);
void PostSystemData(QObject* receiver, std::string* text);
