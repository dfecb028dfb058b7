/*
 * Compares file stamps, at most one look per kLookEvery; m_path is declared before m_seen because
 * the first stamp is taken from it.
 */
#include "config/SettingsWatch.h"

SettingsWatch::SettingsWatch(std::string path, Clock::time_point now)
    : m_path(std::move(path)),
      m_seen(Platform::StampOfFile(m_path)),
      m_nextLook(now + kLookEvery) {}

bool SettingsWatch::Changed(Clock::time_point now) {
    if (m_path.empty() || now < m_nextLook) return false;
    m_nextLook = now + kLookEvery;
    const Platform::FileStamp stamp = Platform::StampOfFile(m_path);
    if (stamp == m_seen) return false;
    m_seen = stamp;
    return true;
}
