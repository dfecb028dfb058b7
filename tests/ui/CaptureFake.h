// A capture stream that records what reaches it and fails on demand: a write that stops after
// some bytes with an error, or a flush that fails.
#pragma once

#include <memory>
#include <string>

#include "session/CaptureFile.h"

namespace CaptureFake {

struct Written {
    std::string bytes;
    int writes = 0;
    int flushes = 0;
    bool closed = false;
};
using Record = std::shared_ptr<Written>;

struct Failure {
    long writeLimit = -1;  // bytes taken before writes fail with writeError; -1: no limit
    int writeError = 0;
    int flushError = 0;
};

}  // namespace CaptureFake

// Every capture opened from now on goes to a fake that fills `record`.
void UseCaptureFake(CaptureFake::Record record, CaptureFake::Failure failure);
