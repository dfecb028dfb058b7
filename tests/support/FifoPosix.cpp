/*
 * Makes FIFOs through mkfifo, which fails when the path already exists.
 */
#include <sys/stat.h>

#include "TemporaryFolder.h"

// The header's extern declaration gives this const external linkage; without that include, other
// files could not link to it.
const bool kHaveFifos = true;

bool MakeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
