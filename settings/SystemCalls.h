#pragma once

#include <sys/types.h>

// The file system calls the tool makes, gathered so that tests can make any one of them fail.
// Everything else uses the real calls; only tests replace an entry, and restore it afterwards.
struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* buffer, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

// The calls in use; starts out as the real ones.
SystemCalls& ActiveSystemCalls();

// The real calls, for restoring the seam.
const SystemCalls& RealSystemCalls();
