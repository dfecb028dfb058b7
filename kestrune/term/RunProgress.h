// What a run over many units shows while it goes, on standard error: on a terminal one line per
// unit, drawn again in place as the units move on; otherwise a plain line as each unit starts
// and ends. Counts and states only, never a unit's bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class RunProgress {
public:
    // `units` in the order the run names them.
    RunProgress(std::vector<std::string> units, bool onTerminal);

    void Started(std::size_t unit, std::size_t lines);
    void AtLine(std::size_t unit, std::size_t written, std::size_t lines);
    void Ended(std::size_t unit, const std::string& result);
    // Draws what changed; on a terminal at most as often as the caller asks.
    void Show();
    // Before the run's last words. The lines drawn in place are taken away when the table of
    // results follows on the same screen; otherwise they stay.
    void Finish(bool tableFollowsHere);

private:
    struct Row {
        std::string text;
        bool changed = false;
        bool ended = false;
    };
    void Set(std::size_t unit, std::string text, bool ended);

    const std::vector<std::string> m_units;
    const bool m_onTerminal;
    std::size_t m_width = 0;
    std::vector<Row> m_rows;
    bool m_drawn = false;
    std::string m_plainLines;  // without a terminal: lines not yet written
};
