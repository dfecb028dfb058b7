#include "term/RunProgress.h"

#include <unistd.h>

#include <algorithm>

#include "term/WriteAll.h"

namespace {

// More units than this are summed up in one line on a terminal.
constexpr std::size_t kMostRows = 20;

}  // namespace

RunProgress::RunProgress(std::vector<std::string> units, bool onTerminal)
    : m_units(std::move(units)), m_onTerminal(onTerminal), m_rows(m_units.size()) {
    for (const std::string& unit : m_units) m_width = std::max(m_width, unit.size());
    for (Row& row : m_rows) row.text = "waiting";
}

void RunProgress::Started(std::size_t unit, std::size_t lines) {
    Set(unit, "started, " + std::to_string(lines) + (lines == 1 ? " line" : " lines"), false);
}

void RunProgress::AtLine(std::size_t unit, std::size_t written, std::size_t lines) {
    Set(unit, "line " + std::to_string(written) + " of " + std::to_string(lines), false);
}

void RunProgress::Ended(std::size_t unit, const std::string& result) { Set(unit, result, true); }

void RunProgress::Set(std::size_t unit, std::string text, bool ended) {
    Row& row = m_rows[unit];
    if (row.text == text && row.ended == ended) return;
    row.text = std::move(text);
    row.ended = ended;
    row.changed = true;
    // Without a terminal only starts and ends are worth a line, each in its turn.
    if (!m_onTerminal && (ended || row.text.starts_with("started"))) {
        m_plainLines += "kestrune-term: " + m_units[unit] + ": " + row.text + "\n";
    }
}

void RunProgress::Show() {
    std::string out;
    if (!m_onTerminal) {
        out.swap(m_plainLines);
    } else if (m_rows.size() > kMostRows) {
        // Too many for a screen: a line for each unit that did not pass, and one for them all.
        std::size_t waiting = 0, running = 0, passed = 0, other = 0;
        std::string endings;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            Row& row = m_rows[i];
            if (row.ended && row.changed && row.text != "passed") {
                endings += "\r\x1b[K" + m_units[i] + ": " + row.text + "\n";
            }
            row.changed = false;
            if (!row.ended) {
                (row.text == "waiting" ? waiting : running) += 1;
            } else {
                (row.text == "passed" ? passed : other) += 1;
            }
        }
        out = endings + "\r\x1b[K" + std::to_string(running) + " running, " +
              std::to_string(passed) + " passed, " + std::to_string(other) + " not passed, " +
              std::to_string(waiting) + " waiting";
        m_drawn = true;
    } else {
        const bool any =
            std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.changed; });
        if (!any && m_drawn) return;
        if (m_drawn) out += "\x1b[" + std::to_string(m_rows.size()) + "A";
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            m_rows[i].changed = false;
            out += "\r\x1b[K" + m_units[i] + std::string(m_width - m_units[i].size() + 2, ' ') +
                   m_rows[i].text + "\n";
        }
        m_drawn = true;
    }
    if (!out.empty()) WriteAll(STDERR_FILENO, out);
}

void RunProgress::Finish(bool tableFollowsHere) {
    Show();
    if (!m_onTerminal) return;
    if (m_rows.size() > kMostRows) {
        WriteAll(STDERR_FILENO, "\n");
    } else if (tableFollowsHere && m_drawn) {
        // The table says it all again, on the same screen: the lines drawn in place go.
        WriteAll(STDERR_FILENO, "\x1b[" + std::to_string(m_rows.size()) + "A\r\x1b[J");
    }
}
