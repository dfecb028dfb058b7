// A real OpenSSH server for one test, on 127.0.0.1 at a free port, with a throw-away host key
// and user key in a temporary folder; no system file is read or changed (the server runs with
// -f its own configuration, the client through a wrapper with its own known_hosts and key).
// Every login runs the command given (ForceCommand), so the far side is the build's
// kestrune-term wherever the build tree is. sshd needs root: without it, or without sshd,
// Start fails with the reason, for GTEST_SKIP.
#pragma once

#include <sys/types.h>

#include <string>

class SshServer {
public:
    // `folder` holds the keys and the client wrapper; several servers may share one, so that
    // one client reaches all of them.
    SshServer(std::string folder, std::string forcedCommand);
    ~SshServer();  // Kill
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Makes keys (once per folder), writes the configuration and starts sshd; waits until it
    // takes connections. False with `Failure()` saying why.
    bool Start();
    // Kills the server and every session it runs, as a machine that goes down.
    void Kill();
    // Starts it again on the same port with the same keys.
    bool Restart() { return Start(); }
    int Port() const { return m_port; }
    const std::string& Failure() const { return m_failure; }

    // A folder with an `ssh` that uses the folder's key and known_hosts: put it first in PATH.
    static std::string ClientFolder(const std::string& folder) { return folder + "/bin"; }
    // Makes a folder for keys; empty on failure.
    static std::string MakeFolder();
    // Makes the folder's known_hosts know this server's host key (the user's known_hosts step).
    bool TrustHostKey();

private:
    bool MakeKeys();

    const std::string m_folder;
    const std::string m_command;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_failure;
};
