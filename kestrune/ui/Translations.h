// The program's texts in the user's language: its own translations (built into the program) and
// the toolkit's (the buttons of its file and message boxes), chosen by the locale. English shows
// wherever no translation matches. Installed for as long as the object lives.
#pragma once

#include <QLocale>
#include <QTranslator>

class ProgramTranslations {
public:
    explicit ProgramTranslations(const QLocale& locale = QLocale::system());
    ~ProgramTranslations();
    ProgramTranslations(const ProgramTranslations&) = delete;
    ProgramTranslations& operator=(const ProgramTranslations&) = delete;

    // Whether the program's own texts have a translation for the locale.
    bool Found() const { return m_programFound; }

private:
    QTranslator m_program;
    QTranslator m_toolkit;
    bool m_programFound = false;
    bool m_toolkitFound = false;
};
