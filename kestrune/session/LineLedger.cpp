#include "session/LineLedger.h"

#include <utility>

void LineLedger::Queued(Source source, std::string line) {
    m_open.push_back({source, std::move(line)});
    if (m_open.size() - m_forgotten > kRemembered) {
        std::string().swap(m_open[m_forgotten].line);
        ++m_forgotten;
    }
}

LineLedger::Report LineLedger::Written() {
    ++m_written;
    return Settle();
}

LineLedger::Report LineLedger::NotWritten() {
    ++m_notWritten;
    return Settle();
}

LineLedger::Report LineLedger::Settle() {
    Report report;
    if (m_open.empty()) return report;
    report.open = true;
    report.source = m_open.front().source;
    if (m_forgotten > 0) {
        --m_forgotten;
    } else {
        report.remembered = true;
        report.line = std::move(m_open.front().line);
    }
    m_open.pop_front();
    return report;
}
