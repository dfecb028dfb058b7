// The toolkit ends a program that cannot open a display with an abort, a core file and the
// advice to reinstall. While a DisplayStart lives (around the application object's
// construction) that end becomes a short word on stderr and exit status 1 instead. The
// toolkit's other messages meanwhile are held and passed on once the display is open, so that
// a failed start prints only that word.
#pragma once

#include <QString>
#include <QStringList>

class DisplayStart {
public:
    // `arguments` as given to the program: a -platform choice is named in the word.
    explicit DisplayStart(const QStringList& arguments);
    ~DisplayStart();
    DisplayStart(const DisplayStart&) = delete;
    DisplayStart& operator=(const DisplayStart&) = delete;
};

// The platform the user chose with -platform or QT_QPA_PLATFORM; empty when none.
QString ChosenPlatform(const QStringList& arguments);

// What a start without a display prints; `platform` as ChosenPlatform gives it.
QString NoDisplayText(const QString& platform);
