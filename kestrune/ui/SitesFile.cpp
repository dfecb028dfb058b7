/*
 * Reads the whole file, picks out the remote lines and appends each parsed address to the caller's
 * list. It stops at the first bad one, and addresses added before that stay in the list, so the
 * list counts only after a true result.
 */
#include "ui/SitesFile.h"

#include <QFile>
#include <string>

namespace {
constexpr qint64 kMaxFileSize = qint64{64} * 1024;  // a settings file of a few lines
}

bool ReadSitesFile(const QString& path, std::vector<SiteAddress>& sites, QString& error) {
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > kMaxFileSize) {
        // ReadUnitIdsFile, which reads the file first, has said why.
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The key must match exactly once trimmed: " remote = x" is taken, "remotes = x" is passed
        // over. Only the first equals sign splits the line; later ones belong to the value.
        if (line.startsWith(QLatin1Char('#')) || equals < 0 ||
            line.left(equals).trimmed() != QLatin1String("remote")) {
            continue;
        }
        SiteAddress site;
        std::string why;
        if (!ParseSiteAddress(line.mid(equals + 1).trimmed().toStdString(), site, why)) {
            error = QStringLiteral("%1, line %2: %3")
                        .arg(path)
                        .arg(i + 1)
                        .arg(QString::fromStdString(why));
            return false;
        }
        sites.push_back(site);
    }
    return true;
}
