// Notices that the settings file has changed (written, replaced, created or removed) by looking
// at its stamp now and then, for a program without an event loop of the toolkit's. Each change
// is told once, however long the file then stays as it is.
#pragma once

#include <chrono>
#include <string>

#include "platform/FileStamp.h"

class SettingsWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLookEvery{1000};

    // The file as it is now counts as read.
    SettingsWatch(std::string path, Clock::time_point now);

    // True when the file has changed since the last look that said so; looks only when due.
    bool Changed(Clock::time_point now);
    Clock::time_point NextLook() const { return m_nextLook; }
    const std::string& Path() const { return m_path; }

private:
    const std::string m_path;
    Platform::FileStamp m_seen;
    Clock::time_point m_nextLook;
};
