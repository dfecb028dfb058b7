// What a file name made from outside text (a unit's name) must not hold: a folder separator
// on every platform, and on Windows also the characters its file systems refuse.
#pragma once

namespace Platform {

bool FileNameRefuses(char c);

}  // namespace Platform
