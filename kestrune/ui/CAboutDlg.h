// The About box: the program's name, version and icon, closed by "OK", Escape or its close box.
#pragma once

#include "ui/Resource.h"
#include "ui/TemplateDialog.h"

class CAboutDlg : public TemplateDialog {
public:
    CAboutDlg() : TemplateDialog(IDD_ABOUTBOX) {}
};
