// The unit list window as the sites' tests see it: it keeps the problems a site tells it and the
// links it says were lost, for the test to read from its own thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "usb/UnitListWindow.h"

class ProblemWindow final : public UnitListWindow {
public:
    void PostSystemsChanged() override {}
    void PostUsbProblem(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_problems.push_back(text);
    }
    void PostSiteLinkLost(const std::string& site, const std::string& reason) override {
        std::lock_guard lock(m_mutex);
        m_linksLost.push_back(site + ": " + reason);
    }
    std::vector<std::string> Problems() {
        std::lock_guard lock(m_mutex);
        return m_problems;
    }
    std::vector<std::string> LinksLost() {
        std::lock_guard lock(m_mutex);
        return m_linksLost;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_problems;
    std::vector<std::string> m_linksLost;
};
