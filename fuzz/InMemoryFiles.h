// Serves the settings tool's files from memory through its system-call seam, so that a fuzzer
// run touches no disk. The files are real descriptors (memfd), so the tool's own reads, writes,
// fsync and close run unchanged; only the names live here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class InMemoryFiles {
public:
    // Takes over the seam; the real calls come back when the object goes. One at a time.
    InMemoryFiles();
    ~InMemoryFiles();
    InMemoryFiles(const InMemoryFiles&) = delete;
    InMemoryFiles& operator=(const InMemoryFiles&) = delete;

    // Forgets every file.
    void Clear();
    // The bytes that a later open of `name` for reading finds.
    void Put(const std::string& name, std::string_view bytes);
    // The bytes of `name`: put there, or renamed to it after being written.
    std::optional<std::string> Get(const std::string& name) const;
    // Each read hands over at most this many bytes (0: as many as asked for), so that lines and
    // line ends are split across reads as a slow file system would.
    void LimitReads(std::size_t bytesPerRead) { m_bytesPerRead = bytesPerRead; }

private:
    static int Open(const char* path, int flags, mode_t mode);
    static ssize_t Read(int fd, void* buffer, size_t size);
    static int Rename(const char* from, const char* to);
    static int Unlink(const char* path);

    std::map<std::string, std::string> m_files;
    std::map<std::string, int> m_beingWritten;  // name -> our own descriptor of its content
    std::size_t m_bytesPerRead = 0;
};
