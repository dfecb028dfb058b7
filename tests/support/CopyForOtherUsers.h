// Runs under another user id start a copy of the program: the build tree may sit where other
// users cannot reach it (a private temporary folder, /root).
#pragma once

#include <string>

// A copy of `program` (mode 0755) in a fresh folder anyone may enter, made once per program and
// removed when the test process ends; `program` itself when no copy could be made.
std::string CopyForOtherUsers(const std::string& program);
