#include "ui/UnitSettingsInForce.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "ui/Logging.h"

namespace {

constexpr int kSettleMs = 150;
constexpr int kFolderLookMs = 2000;

}  // namespace

UnitSettingsInForce& UnitSettingsInForce::Instance() {
    static UnitSettingsInForce* instance = new UnitSettingsInForce;
    return *instance;
}

UnitSettingsInForce::UnitSettingsInForce() {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] { Reread(); });
    m_folderMissing.setInterval(kFolderLookMs);
    connect(&m_folderMissing, &QTimer::timeout, this, [this] { Reread(); });
    const auto changed = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

void UnitSettingsInForce::Watch(const std::string& path) {
    m_path = path;
    m_readStamp = Platform::StampOfFile(m_path);
    m_file.Read(m_path);
    ++m_reads;
    // Another file: all of its bad lines are news.
    m_problemsTold.clear();
    for (const std::string& problem : ProblemsToTell(m_file, m_problemsTold)) {
        std::fprintf(stderr, "Kestrune: %s\n", problem.c_str());
    }
    FollowPlaces();
    TellChanged();
}

// The file itself, while there, and its folder, where an editor's new copy or a first file
// appears; a file replaced by a rename drops out of the watcher and is added again here.
void UnitSettingsInForce::FollowPlaces() {
    if (!m_watcher.files().isEmpty()) m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty()) m_watcher.removePaths(m_watcher.directories());
    if (m_path.empty()) {
        m_folderMissing.stop();
        return;
    }
    const QString file = QFile::decodeName(m_path.c_str());
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(file).exists()) m_watcher.addPath(file);
    if (QFileInfo(folder).isDir()) {
        m_watcher.addPath(folder);
        m_folderMissing.stop();
    } else if (!m_folderMissing.isActive()) {
        m_folderMissing.start();
    }
}

void UnitSettingsInForce::Reread() {
    FollowPlaces();
    const Platform::FileStamp stamp = Platform::StampOfFile(m_path);
    // The folder's other files change too; this file is read once per change of its own.
    if (stamp == m_readStamp) return;
    m_readStamp = stamp;
    m_file.Read(m_path);
    ++m_reads;
    qCDebug(lcUi) << "settings file read again," << m_file.Problems().size() << "bad lines";
    for (const std::string& problem : ProblemsToTell(m_file, m_problemsTold)) {
        std::fprintf(stderr, "Kestrune: %s\n", problem.c_str());
    }
    TellChanged();
}

void UnitSettingsInForce::OnChanged(QObject* receiver, std::function<void()> changed) {
    m_listeners.emplace_back(receiver, std::move(changed));
}

void UnitSettingsInForce::TellChanged() {
    std::erase_if(m_listeners, [](const auto& listener) { return listener.first.isNull(); });
    // A listener may add another meanwhile (a terminal opened from one's reaction).
    const auto listeners = m_listeners;
    for (const auto& [receiver, changed] : listeners) {
        if (!receiver.isNull()) changed();
    }
}
