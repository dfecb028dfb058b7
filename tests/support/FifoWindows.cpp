/*
 * Reports FIFOs as unavailable and refuses each request, leaving the path untouched.
 */
#include "TemporaryFolder.h"

const bool kHaveFifos = false;

bool MakeFifo(const std::filesystem::path&) { return false; }
