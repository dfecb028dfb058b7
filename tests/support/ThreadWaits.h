// What call a thread of this process waits in, as the kernel tells (Linux): for tests that must
// know a loop is held up in a write before they go on.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

// The thread waits in a write to descriptor `fd` (the kernel gives the descriptor in hex).
inline bool ThreadWaitsInWrite(pid_t thread, int fd) {
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string descriptor;
    call >> number >> descriptor;
    std::ostringstream expected;
    expected << "0x" << std::hex << fd;
    return number == SYS_write && descriptor == expected.str();
}
