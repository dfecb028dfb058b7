/*
 * Finds the settings file and goes through it line by line, handing the value of an ids line to
 * ParseUnitModels and stopping at the first line that cannot be used.
 */
#include "ui/UnitIdsFile.h"

#include <QFile>
#include <QStandardPaths>
#include <string>

namespace {
constexpr qint64 kMaxFileSize = qint64{64} * 1024;  // a settings file of a few lines
}

QString UnitIdsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrune/kestrune.conf");
}

bool ReadUnitIdsFile(const QString& path, std::vector<UnitModel>& models, QString& error) {
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Checked before readAll, so an oversized file is not pulled into memory; exactly 65536 bytes
    // still passes.
    if (file.size() > kMaxFileSize) {
        error = QStringLiteral("%1: too large for a settings file").arg(path);
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Without an equals sign indexOf gives -1 and left(-1) returns the whole line, so a bare
        // "remote" ends in the error below instead of being skipped as a site.
        const QString key = line.left(equals).trimmed();
        // Sites are read by ReadSitesFile.
        if (equals >= 0 && key == QLatin1String("remote")) continue;
        if (equals < 0 || key != QLatin1String("ids")) {
            // Blank and comment lines count too, so the number matches the one an editor shows.
            error = QStringLiteral("%1, line %2: expected ids=VID:PID[,VID:PID...]")
                        .arg(path)
                        .arg(i + 1);
            return false;
        }
        std::string why;
        if (!ParseUnitModels(line.mid(equals + 1).trimmed().toStdString(), models, why)) {
            error = QStringLiteral("%1, line %2: %3")
                        .arg(path)
                        .arg(i + 1)
                        .arg(QString::fromStdString(why));
            return false;
        }
    }
    return true;
}
