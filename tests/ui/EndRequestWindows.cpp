#include <windows.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "EndRequest.h"

bool SendEndRequest(EndRequest request, std::string& why) {
    if (request == EndRequest::Interrupt) {
        if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return true;
        // A test run may have no console of its own to press Ctrl+C in (under Wine it shares
        // one that takes no control events): a console of its own, then.
        FreeConsole();
        if (!AllocConsole()) {
            why = "no console for Ctrl+C";
            return false;
        }
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            why = "GenerateConsoleCtrlEvent failed";
            return false;
        }
        return true;
    }
    // What the windows platform passes on when the system sends WM_ENDSESSION to a window.
    MSG message{};
    message.message = WM_ENDSESSION;
    message.wParam = TRUE;
    qintptr result = 0;
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    if (dispatcher == nullptr) {
        why = "no event dispatcher";
        return false;
    }
    dispatcher->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &message, &result);
    return true;
}
