/*
 * Holds the dialogs' controls, texts and accessible descriptions as constant tables and looks them
 * up by id. The tables keep the English source texts; ResourceText translates one when it is
 * shown, so the language in force at that moment counts. The lookups return pointers into the
 * tables, which stay valid while the program runs and must not be deleted.
 */
#include "ui/ResourceScript.h"

#include <QCoreApplication>
#include <array>
#include <string_view>

#include "ui/Resource.h"
#include "ui/Version.h"

namespace {

// Has a name of its own because ResourceText must recognize this text to fill in the version.
// QT_TRANSLATE_NOOP leaves the literal as it is and only marks it for the translation tools; its
// context must match the "ResourceScript" that translate is called with, or the translation is not
// found.
constexpr char kAboutVersion[] = QT_TRANSLATE_NOOP("ResourceScript", "Kestrune Version %1");

// Each entry gives id, kind, text, rectangle and tab stop. The icon and the texts share
// IDC_STATIC, so an id does not tell them apart; only OK takes part in the tab order.
constexpr std::array kAboutControls{
    ControlTemplate{IDC_STATIC, ControlKind::StaticIcon, "", {11, 17, 20, 20}, false},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, kAboutVersion, {40, 10, 119, 8}, false},
    ControlTemplate{IDC_STATIC,
                    ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("ResourceScript", "USB terminal for PBX units"),
                    {40, 25, 119, 8},
                    false},
    ControlTemplate{IDOK,
                    ControlKind::DefPushButton,
                    QT_TRANSLATE_NOOP("ResourceScript", "OK"),
                    {178, 7, 50, 16},
                    true},
};

// In tab order: Tab from the list reaches Connect, never Exit, which would end every terminal.
constexpr std::array kUnitListControls{
    ControlTemplate{IDC_UNIT_LIST, ControlKind::ListBox, "", {7, 7, 167, 91}, true},
    ControlTemplate{IDC_CONNECT,
                    ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("ResourceScript", "Connect to unit"),
                    {7, 100, 167, 14},
                    true},
    ControlTemplate{IDC_EXIT,
                    ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("ResourceScript", "Exit"),
                    {66, 124, 50, 14},
                    true},
};

// In tab order: where one types, what sends it, the other buttons left to right, the output.
constexpr std::array kTerminalControls{
    ControlTemplate{IDC_INPUT, ControlKind::Edit, "", {7, 171, 100, 12}, true},
    ControlTemplate{IDC_SEND,
                    ControlKind::DefPushButton,
                    QT_TRANSLATE_NOOP("ResourceScript", "Send"),
                    {109, 171, 36, 12},
                    true},
    ControlTemplate{IDC_SEND_FILE,
                    ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("ResourceScript", "Send file..."),
                    {147, 171, 50, 12},
                    true},
    ControlTemplate{IDC_CAPTURE,
                    ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("ResourceScript", "Capture"),
                    {199, 171, 56, 12},
                    true},
    ControlTemplate{IDC_CLOSE,
                    ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("ResourceScript", "Close"),
                    {257, 171, 36, 12},
                    true},
    ControlTemplate{IDC_OUTPUT, ControlKind::MultiLineEdit, "", {7, 7, 286, 161}, true},
};

// The entries hold spans over the arrays above, not copies, so those arrays must have static
// storage. A control added to an array is picked up through its span, while a new dialog needs an
// entry here to be found. After the title come width, height, the system menu flag and the visible
// flag: the unit list is 181 by 145, has no system menu and shows at once.
const std::array kDialogs{
    DialogTemplate{IDD_ABOUTBOX, QT_TRANSLATE_NOOP("ResourceScript", "About Kestrune"), 235, 55,
                   true, false, kAboutControls},
    DialogTemplate{IDD_UNIT_LIST, "Kestrune", 181, 145, false, true, kUnitListControls},
    DialogTemplate{IDD_TERMINAL, QT_TRANSLATE_NOOP("ResourceScript", "Terminal for %1"), 300, 190,
                   false, false, kTerminalControls},
};

// Buttons are named by their labels (which may change, "Capture" to "Stop Capture"); the
// other controls have no label of their own to be named by.
constexpr std::array kAccessibleTexts{
    AccessibleText{IDC_UNIT_LIST, QT_TRANSLATE_NOOP("ResourceScript", "Units"),
                   QT_TRANSLATE_NOOP("ResourceScript",
                                     "Every unit seen since the program started, with its state "
                                     "when it is not attached or open. Connect to unit opens its "
                                     "terminal.")},
    AccessibleText{IDC_CONNECT, nullptr,
                   QT_TRANSLATE_NOOP("ResourceScript", "Opens a terminal on the selected unit")},
    AccessibleText{IDC_EXIT, nullptr,
                   QT_TRANSLATE_NOOP("ResourceScript", "Ends the program and every terminal")},
    AccessibleText{IDC_INPUT, QT_TRANSLATE_NOOP("ResourceScript", "Line to send"),
                   QT_TRANSLATE_NOOP("ResourceScript",
                                     "Enter sends the line to the unit; Up and Down recall the "
                                     "lines sent before")},
    AccessibleText{IDC_SEND, nullptr,
                   QT_TRANSLATE_NOOP("ResourceScript", "Sends the line to the unit")},
    AccessibleText{IDC_SEND_FILE, nullptr,
                   QT_TRANSLATE_NOOP("ResourceScript", "Sends a text file line by line")},
    AccessibleText{IDC_CAPTURE, nullptr,
                   QT_TRANSLATE_NOOP("ResourceScript",
                                     "Copies everything the unit sends into a file, or stops "
                                     "doing so")},
    AccessibleText{IDC_CLOSE, nullptr, QT_TRANSLATE_NOOP("ResourceScript", "Closes this terminal")},
    AccessibleText{IDC_OUTPUT, QT_TRANSLATE_NOOP("ResourceScript", "Unit output"),
                   QT_TRANSLATE_NOOP("ResourceScript",
                                     "What the unit sent, with the program's notices; read only. "
                                     "The arrows move in it, Ctrl+Shift+A silences new text")},
};

}  // namespace

// A text without a translation comes back unchanged, so the English source serves as the fallback.
// The argument must not be nullptr, since the comparison below reads it as a string; an
// AccessibleText may have a null name, which callers have to test first.
QString ResourceText(const char* text) {
    QString shown = QCoreApplication::translate("ResourceScript", text);
    // Compares the characters of the source text, not the address or the translated result, so it
    // works in each language. Other texts keep their placeholder: "Terminal for %1" is returned
    // with its %1 for the caller to fill.
    if (std::string_view(text) == kAboutVersion) {
        shown = shown.arg(QStringLiteral(KESTRUNE_VERSION_SHORT));
    }
    return shown;
}

// The first match wins, so an id should stand in the table once. IDC_STATIC has no entry and gives
// nullptr.
const AccessibleText* FindAccessibleText(int controlId) {
    for (const AccessibleText& text : kAccessibleTexts) {
        if (text.controlId == controlId) {
            return &text;
        }
    }
    return nullptr;
}

// Goes through the table in order; an id outside the three entries gives nullptr, which the caller
// must check before use.
const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs) {
        if (dialog.id == id) {
            return &dialog;
        }
    }
    return nullptr;
}

QString LoadResourceString(int id) {
    // The & marks the shortcut letter when the text is used in a menu.
    if (id == IDS_ABOUTBOX) {
        return QCoreApplication::translate("ResourceScript", "&About Kestrune...");
    }
    return {};
}

QIcon LoadAppIcon() {
    QIcon icon;
    // Each size has its own image, 16 being read from ":/icons/kestrune-16.png", so Qt can pick a
    // fitting one instead of scaling a single picture.
    for (int size : {16, 32, 48}) {
        icon.addFile(QStringLiteral(":/icons/kestrune-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
