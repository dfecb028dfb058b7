// Words a capture adds around the unit's bytes: the file name the save dialog proposes and the
// line that marks where an appended capture begins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `<unit name>_YYYY-MM-DD_HH-MM-SS.txt` in local time. Characters no file name on the
// platforms in use may hold (/ \ : * ? " < > | and control characters) become `_`; a unit
// without a name is called "unit".
std::string ProposedCaptureFileName(std::string_view unitName, std::int64_t msSinceEpoch);
// The unit's name as that file name holds it.
std::string FileNameOfUnit(std::string_view unitName);

// One line, CR LF ended, with the local date and time and the unit's name (line breaks in it
// become spaces). `fileEndsMidLine`: the old contents do not end with a line feed, so a line
// end comes first and the separator starts a line of its own.
std::string AppendSeparator(std::string_view unitName, std::int64_t msSinceEpoch,
                            bool fileEndsMidLine);
