// The program's resources: the three dialog templates, the string table and the icon.
#pragma once

#include <QIcon>
#include <QString>
#include <span>

#include "ui/DialogUnits.h"

enum class ControlKind {
    ListBox,
    PushButton,
    DefPushButton,
    Edit,
    MultiLineEdit,
    StaticText,
    StaticIcon
};

inline constexpr int IDC_STATIC = -1;

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    DialogRect rect;
    bool tabStop;
};

struct DialogTemplate {
    int id;
    const char* title;
    int width;  // client area, dialog units
    int height;
    bool systemMenu;                            // without it the window has no close box
    bool visible;                               // shown as soon as it is created
    std::span<const ControlTemplate> controls;  // in tab order
};

// What assistive technology says about a control beside its label; nullptr when no text is
// set (a control then goes by its label). Either text may be nullptr.
struct AccessibleText {
    int controlId;
    const char* name;
    const char* description;
};

// nullptr for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);
const AccessibleText* FindAccessibleText(int controlId);
// A template's text (a title, a label, an accessible text) in the user's language; the About
// box's "Kestrune Version %1" gets the version.
QString ResourceText(const char* text);
// Empty for an unknown id.
QString LoadResourceString(int id);
// The application icon (IDR_MAINFRAME) with its 16, 32 and 48 pixel images.
QIcon LoadAppIcon();
