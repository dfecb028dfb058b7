#include "sites/SiteAddress.h"

#include <charconv>
#include <string>

#include "sites/PrintableText.h"

namespace {

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool IsName(std::string_view text) {
    if (text.empty() || text.front() == '-') return false;
    for (const char c : text) {
        if (!IsNameCharacter(c)) return false;
    }
    return true;
}

bool IsIpv6(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.') return false;
    }
    return true;
}

}  // namespace

bool ParseSiteAddress(std::string_view text, SiteAddress& address, std::string& error) {
    address = SiteAddress{};
    const std::string quoted = "\"" + PrintableText(text, 80) + "\"";
    if (text.find("://") != std::string_view::npos) {
        error = "site " + quoted + " must be written [USER@]HOST[:PORT], without \"ssh://\"";
        return false;
    }
    if (text.size() > 2 * kMostNameLength + 8) {
        error = "site " + quoted + " is too long for a user, a host and a port";
        return false;
    }
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        address.user = std::string(text.substr(0, at));
        text.remove_prefix(at + 1);
        if (!IsName(address.user)) {
            error = "the user in site " + quoted +
                    " must be letters, digits, '.', '_' or '-', not starting with '-'";
            return false;
        }
    }
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || !IsIpv6(text.substr(1, close - 1))) {
            error = "site " + quoted + " has no valid address inside [ ]";
            return false;
        }
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "site " + quoted + " has text after ]";
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) port = "x";  // a ':' with nothing after it is wrong
        }
    } else {
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            if (port.empty()) port = "x";
        }
        if (!IsName(host)) {
            error = "the host in site " + quoted +
                    " must be letters, digits, '.', '_' or '-', not starting with '-'";
            return false;
        }
    }
    if (address.user.size() > kMostNameLength || host.size() > kMostNameLength) {
        error = "the user or host in site " + quoted + " is longer than " +
                std::to_string(kMostNameLength) + " characters";
        return false;
    }
    address.host = std::string(host);
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, status] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (status != std::errc() || end != port.data() + port.size() || value < 1 ||
            value > 65535) {
            error = "the port in site " + quoted + " must be a number from 1 to 65535";
            return false;
        }
        address.port = static_cast<std::uint16_t>(value);
    }
    return true;
}

// Brackets appear only when a port follows: "::1" with port 22 gives "[::1]:22", and without a
// port stays "::1".
std::string SiteLabel(const SiteAddress& address) {
    const bool ipv6 = address.host.find(':') != std::string::npos;
    std::string label = ipv6 && address.port != 0 ? "[" + address.host + "]" : address.host;
    if (address.port != 0) label += ":" + std::to_string(address.port);
    return label;
}

std::vector<std::string> SshArguments(const SiteAddress& address) {
    std::vector<std::string> arguments = {
        "ssh", "-T",
        // Never a password, passphrase or host-key question: a site that wants one fails with
        // ssh's reason, which the program reports.
        "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
        // A link that has died without a word is noticed within about 15 s: ssh gives up at the
        // (ServerAliveCountMax + 1)th unanswered check.
        "-o", "ServerAliveInterval=5", "-o", "ServerAliveCountMax=2", "-o", "ConnectTimeout=10"};
    if (!address.user.empty()) {
        arguments.emplace_back("-l");
        arguments.push_back(address.user);
    }
    if (address.port != 0) {
        arguments.emplace_back("-p");
        arguments.push_back(std::to_string(address.port));
    }
    arguments.emplace_back("--");
    arguments.push_back(address.host);
    arguments.emplace_back(kSiteCommand);
    return arguments;
}
