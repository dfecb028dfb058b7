#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

ProgramTranslations::ProgramTranslations(const QLocale& locale) {
    // By the locale's list of languages, so "de_AT" finds the German one.
    m_programFound = m_program.load(locale, QStringLiteral("kestrune"), QStringLiteral("_"),
                                    QStringLiteral(":/i18n"));
    if (m_programFound) {
        QCoreApplication::installTranslator(&m_program);
        // Only alongside the program's own: a dialog half in one language and half in another
        // reads worse than one in English.
        m_toolkitFound = m_toolkit.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (m_toolkitFound) {
            QCoreApplication::installTranslator(&m_toolkit);
        }
    }
}

ProgramTranslations::~ProgramTranslations() {
    if (m_toolkitFound) {
        QCoreApplication::removeTranslator(&m_toolkit);
    }
    if (m_programFound) {
        QCoreApplication::removeTranslator(&m_program);
    }
}
