/*
 * Replaces the open, read, rename and unlink calls with versions that look names up in two maps
 * and hand out memfd descriptors. Finished files are plain strings in `m_files`; a file being
 * created is a descriptor in `m_beingWritten` until a rename turns its content into a finished
 * file. The replacements are static functions and reach the maps through `active`, so an object
 * must exist for as long as they are installed.
 */
#include "InMemoryFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "SystemCalls.h"

namespace {

InMemoryFiles* active = nullptr;

bool WriteWhole(int fd, std::string_view bytes) {
    // A write may take only part of the bytes, so the rest is offered again until none is left.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string ReadWhole(int fd) {
    std::string bytes;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t count = ::pread(fd, chunk, sizeof chunk, at);
        // pread takes its own position and leaves the descriptor's offset alone. That offset is
        // shared with the writer's duplicate and stands at the end after writing, where a plain
        // read would find nothing.
        if (count <= 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(count));
        at += count;
    }
}

int NewMemoryFile(std::string_view bytes) {
    const int fd = ::memfd_create("kestrune-fuzz", MFD_CLOEXEC);
    if (fd < 0) std::abort();  // the harness itself is broken; no input can cause this
    // Writing leaves the offset at the end; without the rewind the first read would report end of
    // file.
    if (!WriteWhole(fd, bytes) || ::lseek(fd, 0, SEEK_SET) != 0) std::abort();
    return fd;
}

}  // namespace

InMemoryFiles::InMemoryFiles() {
    active = this;
    SystemCalls& calls = ActiveSystemCalls();
    calls.open = Open;
    calls.read = Read;
    calls.rename = Rename;
    calls.unlink = Unlink;
}

InMemoryFiles::~InMemoryFiles() {
    Clear();
    // The real calls return before `active` is cleared, so no installed replacement is left with a
    // null pointer.
    ActiveSystemCalls() = RealSystemCalls();
    active = nullptr;
}

void InMemoryFiles::Clear() {
    m_files.clear();
    // Only the duplicates kept here are closed; descriptors handed out by Open belong to the
    // caller.
    for (const auto& [name, fd] : m_beingWritten) ::close(fd);
    m_beingWritten.clear();
}

void InMemoryFiles::Put(const std::string& name, std::string_view bytes) {
    m_files[name] = std::string(bytes);
}

std::optional<std::string> InMemoryFiles::Get(const std::string& name) const {
    const auto found = m_files.find(name);
    if (found == m_files.end()) return std::nullopt;
    return found->second;
}

int InMemoryFiles::Open(const char* path, int flags, mode_t) {
    if ((flags & O_CREAT) != 0) {
        // The tool creates only new files beside the one it replaces (O_EXCL).
        if (active->m_beingWritten.count(path) != 0 || active->m_files.count(path) != 0) {
            errno = EEXIST;
            return -1;
        }
        const int fd = NewMemoryFile({});
        // The duplicate keeps the content reachable after the caller closes its own descriptor,
        // which it may do before the rename.
        active->m_beingWritten[path] = ::dup(fd);
        return fd;
    }
    const auto found = active->m_files.find(path);
    if (found == active->m_files.end()) {
        errno = ENOENT;
        return -1;
    }
    // Each open gets a fresh copy with its own offset, so writing to it does not change the stored
    // file.
    return NewMemoryFile(found->second);
}

ssize_t InMemoryFiles::Read(int fd, void* buffer, size_t size) {
    // With a limit of 3, a request for 4096 bytes gets at most 3; a limit of 0 leaves the request
    // as it is.
    const std::size_t limit = active->m_bytesPerRead;
    return ::read(fd, buffer, limit != 0 && limit < size ? limit : size);
}

int InMemoryFiles::Rename(const char* from, const char* to) {
    const auto found = active->m_beingWritten.find(from);
    if (found == active->m_beingWritten.end()) {
        errno = ENOENT;
        return -1;
    }
    // A finished file already called `to` is replaced. The content is read before the descriptor
    // is closed, since closing the last one frees it.
    active->m_files[to] = ReadWhole(found->second);
    ::close(found->second);
    active->m_beingWritten.erase(found);
    return 0;
}

int InMemoryFiles::Unlink(const char* path) {
    const auto written = active->m_beingWritten.find(path);
    if (written != active->m_beingWritten.end()) {
        ::close(written->second);
        active->m_beingWritten.erase(written);
        return 0;
    }
    if (active->m_files.erase(path) == 0) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}
