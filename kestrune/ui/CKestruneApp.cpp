#include "ui/CKestruneApp.h"

#include <QApplication>

#include "ui/CKestruneDlg.h"
#include "ui/ResourceScript.h"
#include "ui/SignalExit.h"
#include "unit/SystemRegistry.h"

CKestruneApp theApp;

bool CKestruneApp::InitInstance() {
    // The settings key the program is filed under; nothing is ever stored there.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    QApplication::setWindowIcon(LoadAppIcon());

    {
        CKestruneDlg dlg;
        m_pMainWnd = &dlg;
        const SignalExit signalExit([&dlg] { dlg.ExitOnRequest(); });
        dlg.DoModal();
        m_pMainWnd = nullptr;
    }
    // A message handled in the moment between Exit and the end of the modal run may have
    // brought up an empty registry again.
    SystemRegistry::DestroyInstance();
    return false;
}

int CKestruneApp::ExitInstance() { return 0; }
