/*
 * Prefixes each message with the program's name and flushes it at once.
 */
#include "term/Messages.h"

#include <cstdio>

void PrintMessage(const std::string& message) {
    std::fprintf(stderr, "kestrune-term: %s\n", message.c_str());
    std::fflush(stderr);
}
