#include "term/site/PeerPerson.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

bool PersonOfUid(unsigned uid, Person& person, std::string& error) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        error = "user " + std::to_string(uid) + " is not in the user database";
        return false;
    }
    person.uid = uid;
    person.name = entry.pw_name;
    person.groups.clear();
    int count = 64;
    std::vector<gid_t> gids(static_cast<std::size_t>(count));
    while (::getgrouplist(entry.pw_name, entry.pw_gid, gids.data(), &count) < 0) {
        if (count > 65536) break;
        gids.resize(static_cast<std::size_t>(count));
    }
    gids.resize(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<char> groupBuffer(16384);
    for (const gid_t gid : gids) {
        group groupEntry{};
        group* groupFound = nullptr;
        if (::getgrgid_r(gid, &groupEntry, groupBuffer.data(), groupBuffer.size(), &groupFound) ==
                0 &&
            groupFound != nullptr) {
            person.groups.emplace_back(groupEntry.gr_name);
        }
    }
    return true;
}

bool PeerPerson(int socketFd, Person& person, std::string& error) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        error = std::string("the kernel does not name the client: ") + std::strerror(errno);
        return false;
    }
    return PersonOfUid(credentials.uid, person, error);
}
