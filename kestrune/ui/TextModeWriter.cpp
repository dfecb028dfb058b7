#include "ui/TextModeWriter.h"

void WriteTextMode(std::ostream& stream, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lineFeed = bytes.find('\n');
        if (lineFeed == std::string_view::npos) {
            stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return;
        }
        stream.write(bytes.data(), static_cast<std::streamsize>(lineFeed));
        stream.write("\r\n", 2);
        bytes.remove_prefix(lineFeed + 1);
    }
}
