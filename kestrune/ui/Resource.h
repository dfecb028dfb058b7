// Identifiers of the program's dialogs, controls, strings, menu entry and icon.
#pragma once

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// The dialog lookup returns the first entry with a matching number, so no two dialogs may share
// one.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_UNIT_LIST = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_TERMINAL = 129;

inline constexpr int IDM_ABOUTBOX = 0x0010;  // system command

// A control's number links its place in a dialog to its accessible text, so both tables must use
// the same one.
inline constexpr int IDC_UNIT_LIST = 1000;
inline constexpr int IDC_EXIT = 1001;
inline constexpr int IDC_CONNECT = 1002;
inline constexpr int IDC_SEND = 1003;
inline constexpr int IDC_INPUT = 1004;
inline constexpr int IDC_OUTPUT = 1006;
inline constexpr int IDC_CLOSE = 1008;
inline constexpr int IDC_CAPTURE = 1009;
inline constexpr int IDC_SEND_FILE = 1010;
