// Who is at the other end of a local socket, as the kernel says (SO_PEERCRED): for a client
// that sshd started, the Unix user ssh logged in. Nothing the client sends is believed.
#pragma once

#include <string>

#include "term/site/SiteSettings.h"

// False with `error` when the kernel or the user database cannot say.
bool PeerPerson(int socketFd, Person& person, std::string& error);
// The user of `uid` and the names of its groups (primary and supplementary).
bool PersonOfUid(unsigned uid, Person& person, std::string& error);
