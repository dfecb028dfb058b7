// Opening a path only when it names a regular file (a link to one counts). The decision is taken
// on the opened descriptor, so nothing can be swapped in between a check and the use, and the
// open never blocks: a named pipe without a partner, or a device, cannot hold the caller up.
// No toolkit.
#pragma once

#include <string>

// What a path names, following links; for a question before anything is opened (a dialog's).
enum class PathKind {
    Missing,  // nothing there, or nothing this user can see
    RegularFile,
    Folder,
    Other,  // a named pipe, a device, a socket
};
PathKind KindOfPath(const std::string& path);

enum class RegularFileAccess {
    Read,
    Write,    // made when missing; what it holds stays
    Replace,  // made when missing, else emptied, once it is known to be a regular file
    Create,   // made; whatever is there already is not opened (Failed with EEXIST, or Folder)
};

struct RegularFileOpen {
    enum class Result {
        Opened,
        Missing,     // as PathKind::Missing; `error` says why the open failed
        Folder,      // `error` is EISDIR
        NotRegular,  // PathKind::Other
        Failed,      // `error` says why
    };
    Result result = Result::Failed;
    int fd = -1;    // when Opened: a blocking descriptor, closed on exec, that the caller closes
    int error = 0;  // an errno value
};

RegularFileOpen OpenRegularFile(const std::string& path, RegularFileAccess access);
