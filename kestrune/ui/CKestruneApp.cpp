#include "ui/CKestruneApp.h"

#include <QApplication>

#include "ui/CKestruneDlg.h"
#include "ui/ResourceScript.h"

CKestruneApp theApp;

bool CKestruneApp::InitInstance() {
    // The settings key the program is filed under; nothing is ever stored there.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    QApplication::setWindowIcon(LoadAppIcon());

    CKestruneDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}

int CKestruneApp::ExitInstance() { return 0; }
