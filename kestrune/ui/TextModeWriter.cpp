/*
 * Copies whole runs between line feeds, not single bytes; since carriage returns pass untouched,
 * "a\r\n" comes out as "a\r\r\n".
 */
#include "ui/TextModeWriter.h"

void AppendTextMode(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lineFeed = bytes.find('\n');
        if (lineFeed == std::string_view::npos) {
            out.append(bytes);
            return;
        }
        out.append(bytes.substr(0, lineFeed));
        out.append("\r\n", 2);
        bytes.remove_prefix(lineFeed + 1);
    }
}
