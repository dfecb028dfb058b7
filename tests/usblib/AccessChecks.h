// Makes permission bits count for this process even when it runs as root, as they do for a user:
// drops the capabilities that bypass them from the calling thread's effective set, and restores
// them when it goes. Threads started meanwhile keep the reduced set.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class AccessChecks {
public:
    AccessChecks() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~AccessChecks() {
        if (m_active) syscall(SYS_capset, &m_header, m_saved);
    }
    AccessChecks(const AccessChecks&) = delete;
    AccessChecks& operator=(const AccessChecks&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
