#include "ui/ResourceScript.h"

#include <array>

#include "ui/Resource.h"
#include "ui/Version.h"

namespace {

constexpr std::array kAboutControls{
    ControlTemplate{IDC_STATIC, ControlKind::StaticIcon, "", {11, 17, 20, 20}, false},
    ControlTemplate{IDC_STATIC,
                    ControlKind::StaticText,
                    "Kestrune Version " KESTRUNE_VERSION_SHORT,
                    {40, 10, 119, 8},
                    false},
    ControlTemplate{
        IDC_STATIC, ControlKind::StaticText, "USB terminal for PBX units", {40, 25, 119, 8}, false},
    ControlTemplate{IDOK, ControlKind::DefPushButton, "OK", {178, 7, 50, 16}, true},
};

// In tab order: Tab from the list reaches Connect, never Exit, which would end every terminal.
constexpr std::array kUnitListControls{
    ControlTemplate{IDC_UNIT_LIST, ControlKind::ListBox, "", {7, 7, 167, 91}, true},
    ControlTemplate{
        IDC_CONNECT, ControlKind::PushButton, "Connect to unit", {7, 100, 167, 14}, true},
    ControlTemplate{IDC_EXIT, ControlKind::PushButton, "Exit", {66, 124, 50, 14}, true},
};

// In tab order: where one types, what sends it, the other buttons left to right, the output.
constexpr std::array kTerminalControls{
    ControlTemplate{IDC_INPUT, ControlKind::Edit, "", {7, 171, 100, 12}, true},
    ControlTemplate{IDC_SEND, ControlKind::DefPushButton, "Send", {109, 171, 36, 12}, true},
    ControlTemplate{
        IDC_SEND_FILE, ControlKind::PushButton, "Send file...", {147, 171, 50, 12}, true},
    ControlTemplate{IDC_CAPTURE, ControlKind::PushButton, "Capture", {199, 171, 56, 12}, true},
    ControlTemplate{IDC_CLOSE, ControlKind::PushButton, "Close", {257, 171, 36, 12}, true},
    ControlTemplate{IDC_OUTPUT, ControlKind::MultiLineEdit, "", {7, 7, 286, 161}, true},
};

const std::array kDialogs{
    DialogTemplate{IDD_ABOUTBOX, "About Kestrune", 235, 55, true, false, kAboutControls},
    DialogTemplate{IDD_UNIT_LIST, "Kestrune", 181, 145, false, true, kUnitListControls},
    DialogTemplate{IDD_TERMINAL, "Terminal for ", 300, 190, false, false, kTerminalControls},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs) {
        if (dialog.id == id) {
            return &dialog;
        }
    }
    return nullptr;
}

QString LoadResourceString(int id) {
    if (id == IDS_ABOUTBOX) {
        return QStringLiteral("&About Kestrune...");
    }
    return {};
}

QIcon LoadAppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        icon.addFile(QStringLiteral(":/icons/kestrune-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
