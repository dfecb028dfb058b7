#include "term/Messages.h"

#include <cstdio>

void PrintMessage(const std::string& message) { PrintMessage("", message); }

void PrintMessage(const char* before, const std::string& message) {
    std::fprintf(stderr, "%skestrune-term: %s\n", before, message.c_str());
    std::fflush(stderr);
}
