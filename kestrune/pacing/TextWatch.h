// Watches a stream of received blocks for one text, which may be split between blocks.
#pragma once

#include <string>
#include <string_view>

class TextWatch {
public:
    // Starts watching for `text` in what arrives from now on. An empty text is seen with the
    // first byte that arrives.
    void Watch(std::string text);
    void Stop();
    // True once the text has arrived; the watch then ends.
    bool Feed(std::string_view bytes);
    bool Watching() const { return m_watching; }

private:
    std::string m_text;
    std::string m_tail;  // the end of what arrived, too short to hold the text yet
    bool m_watching = false;
};
