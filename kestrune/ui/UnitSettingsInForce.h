// The settings file's settings per unit for the desktop program: read at start and again
// whenever the file changes (written, replaced by an editor's rename, created, removed), which
// the toolkit's file watcher tells. The program only reads the file.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/UnitSettings.h"
#include "platform/FileStamp.h"

class UnitSettingsInForce : public QObject {
public:
    // The program's one; it watches nothing until Watch().
    static UnitSettingsInForce& Instance();

    // Reads `path` (the settings file; empty: none) and follows its changes from now on.
    void Watch(const std::string& path);
    const UnitSettingsFile& File() const { return m_file; }
    // Counts the reads, so that a terminal looks at each read's problems once.
    std::size_t Reads() const { return m_reads; }

    // `changed` runs after each read that found the file changed, while `receiver` lives.
    void OnChanged(QObject* receiver, std::function<void()> changed);

private:
    void TellChanged();

    UnitSettingsInForce();
    void Reread();
    void FollowPlaces();

    std::string m_path;
    UnitSettingsFile m_file;
    Platform::FileStamp m_readStamp;
    std::size_t m_reads = 0;
    std::vector<std::string> m_problemsTold;  // on stderr
    QFileSystemWatcher m_watcher;
    // An editor's save is several steps (write, rename, a change of mode): read once they are
    // over. Also the look while the file's folder is missing, which no watcher can follow.
    QTimer m_settle;
    QTimer m_folderMissing;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_listeners;
};
