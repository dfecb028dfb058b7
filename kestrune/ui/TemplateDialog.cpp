/*
 * Turns a template's table of controls into Qt widgets and sends button clicks, Enter, Escape and
 * close requests through OnCommand. Create and DoModal share one path: Build makes the controls
 * and lets the derived class bind its fields, then OnInitDialog runs, then the focus is set. A
 * derived class changes behaviour by overriding OnCommand, whose default knows only IDOK and
 * IDCANCEL. An object can be built once.
 */
#include "ui/TemplateDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/OutputField.h"
#include "ui/Resource.h"
#include "ui/ResourceScript.h"

namespace {

// The parent owns the widget returned. Position, focus policy and command wiring are left to
// Build, which treats all kinds alike.
QWidget* MakeControl(const ControlTemplate& control, QWidget* parent) {
    switch (control.kind) {
        case ControlKind::ListBox: {
            auto* list = new QListWidget(parent);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            return list;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(ResourceText(control.text), parent);
            // Which button Enter presses is decided by the dialog, not by Qt's focus tracking.
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::DefPushButton);
            return button;
        }
        case ControlKind::Edit:
            return new QLineEdit(parent);
        case ControlKind::MultiLineEdit:
            return new OutputField(parent);
        case ControlKind::StaticText:
            return new QLabel(ResourceText(control.text), parent);
        case ControlKind::StaticIcon: {
            auto* label = new QLabel(parent);
            label->setPixmap(LoadAppIcon().pixmap(32, 32));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setAccessibleName(QStringLiteral("Kestrune"));
            return label;
        }
    }
    return nullptr;
}

}  // namespace

// Only notes the id. Building waits for Create or DoModal, because a virtual such as
// DoDataExchange called from here would not reach the derived class.
TemplateDialog::TemplateDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {}

// Refuses an unknown template or a second build before changing anything, so controls are never
// made twice.
bool TemplateDialog::Build(int templateId, QWidget* parent) {
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    if (dialog == nullptr || m_built) {
        return false;
    }
    m_templateId = templateId;
    m_built = true;

    // CustomizeWindowHint switches off Qt's default title bar buttons, so the close button appears
    // only when the template asks for a system menu.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialog->systemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    // Changing the parent resets the window flags, so they are passed along with it; with the same
    // parent only the flags need setting.
    if (parent != parentWidget()) {
        setParent(parent, flags);
    } else {
        setWindowFlags(flags);
    }
    setWindowTitle(ResourceText(dialog->title));

    // The window and its controls are scaled by the same units, taken from the dialog's font, so
    // the layout keeps its proportions when the font differs.
    const DialogBaseUnits units = BaseUnitsOf(font());
    setFixedSize(MapDialogSize(dialog->width, dialog->height, units));
    for (const ControlTemplate& control : dialog->controls) {
        QWidget* widget = MakeControl(control, this);
        widget->setGeometry(MapDialogRect(control.rect, units));
        if (control.tabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (m_firstTabStop == nullptr) {
                m_firstTabStop = widget;
            }
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            const int id = control.id;
            connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
            if (control.kind == ControlKind::DefPushButton) {
                m_defaultButtonId = id;
            }
        }
        if (const AccessibleText* accessible = FindAccessibleText(control.id)) {
            if (accessible->name != nullptr) {
                widget->setAccessibleName(ResourceText(accessible->name));
            }
            if (accessible->description != nullptr) {
                widget->setAccessibleDescription(ResourceText(accessible->description));
            }
        }
        // Labels may share IDC_STATIC and would overwrite each other in the table, so they are
        // left out and GetDlgItem does not find them.
        if (control.id != IDC_STATIC) {
            m_controls.insert(control.id, widget);
        }
    }
    // Has to come after the loop: the derived class looks its controls up by id, and before this
    // the table is incomplete.
    DoDataExchange();
    return true;
}

bool TemplateDialog::Create(int templateId, QWidget* parent) {
    if (!Build(templateId, parent)) {
        return false;
    }
    // Initialising comes before show(), so the window first appears with its contents and focus in
    // place.
    if (OnInitDialog() && m_firstTabStop != nullptr) {
        m_firstTabStop->setFocus();
    }
    if (FindDialogTemplate(templateId)->visible) {
        show();
    }
    return true;
}

// Returns -1 when the build is refused; otherwise it blocks until EndDialog supplies the result.
int TemplateDialog::DoModal() {
    if (!Build(m_templateId, parentWidget())) {
        return -1;
    }
    if (OnInitDialog() && m_firstTabStop != nullptr) {
        m_firstTabStop->setFocus();
    }
    return exec();
}

void TemplateDialog::EndDialog(int result) { done(result); }

QWidget* TemplateDialog::GetDlgItem(int id) const { return m_controls.value(id, nullptr); }

bool TemplateDialog::OnInitDialog() { return true; }

void TemplateDialog::OnCommand(int id) {
    if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

// The command id itself becomes the result, so DoModal's callers compare with IDOK or IDCANCEL and
// not with Qt's Accepted or Rejected.
void TemplateDialog::OnOK() { EndDialog(IDOK); }

void TemplateDialog::OnCancel() { EndDialog(IDCANCEL); }

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter always carries the keypad modifier and still counts as plain; Ctrl+Enter,
    // for example, is passed on unhandled.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (!plain) {
        event->ignore();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Escape:
            OnCommand(IDCANCEL);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A focused button wins over the default one: with the focus on Cancel, Enter cancels.
            if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
                focused->click();
                return;
            }
            // Zero means the template has no default button.
            if (m_defaultButtonId == 0) {
                OnCommand(IDOK);
                return;
            }
            // A disabled default button takes Enter and does nothing with it.
            if (auto* button = Item<QPushButton>(m_defaultButtonId); button->isEnabled()) {
                button->click();
            }
            return;
        }
        default:
            event->ignore();
    }
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
    // Whether the window goes is the IDCANCEL handler's choice alone.
    event->ignore();
    OnCommand(IDCANCEL);
}

// QDialog's own reject is not called, so the dialog ends only if the IDCANCEL handler leads to
// EndDialog.
void TemplateDialog::reject() { OnCommand(IDCANCEL); }
