// The application object: runs the unit list window for the whole life of the program.
#pragma once

class QWidget;

class CKestruneApp {
public:
    virtual ~CKestruneApp() = default;
    // Runs the unit list window modally; false: the program ends once that window has ended.
    virtual bool InitInstance();
    virtual int ExitInstance();

    // The application's main window, the unit list window, while it runs; terminals post to it.
    QWidget* m_pMainWnd = nullptr;
};

extern CKestruneApp theApp;
