// A dialog window built from one of the program's dialog templates, with the dialog manager's
// rules: Enter presses the focused push button or else the default button (IDOK when there is
// none), Escape and a close request from the window manager arrive as IDCANCEL, and every button
// reports its click as a command carrying its control id.
#pragma once

#include <QDialog>
#include <QHash>

class QCloseEvent;
class QKeyEvent;

class TemplateDialog : public QDialog {
public:
    explicit TemplateDialog(int templateId, QWidget* parent = nullptr);

    // Builds the window as a modeless dialog owned by `parent` and initialises it; it shows
    // only when its template is visible. False when the template is unknown.
    bool Create(int templateId, QWidget* parent);
    // Builds, initialises and runs the window modally; returns the code given to EndDialog.
    int DoModal();
    void EndDialog(int result);

    // The control with that id, nullptr when there is none.
    QWidget* GetDlgItem(int id) const;
    template <typename Control>
    Control* Item(int id) const {
        return dynamic_cast<Control*>(GetDlgItem(id));
    }

protected:
    // Binds the control fields; called once the controls exist.
    virtual void DoDataExchange() {}
    // True: the first tab-stop control gets the focus. False: the dialog has set the focus.
    virtual bool OnInitDialog();
    // A button click, IDOK (Enter) or IDCANCEL (Escape, close request).
    virtual void OnCommand(int id);
    void OnOK();
    void OnCancel();
    // The one handler for commands a window takes and does nothing with.
    static void OnIgnoreCommand() {}

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool Build(int templateId, QWidget* parent);

    int m_templateId;
    bool m_built = false;
    int m_defaultButtonId = 0;
    QWidget* m_firstTabStop = nullptr;
    QHash<int, QWidget*> m_controls;
};
