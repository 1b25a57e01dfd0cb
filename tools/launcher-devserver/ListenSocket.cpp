/*
 * Rules on which address may be listened on and finds out whether a port is taken by trying to
 * bind it. The probe in PortInUse gets its options from ExclusiveSocketOptions, so its bind is
 * judged under the same sharing rules as a listening socket's.
 */
#include "tools/launcher-devserver/ListenSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "tools/launcher-devserver/DevServer.h"

namespace tools::devserver {

namespace {

std::optional<in_addr> ParseAddress(const std::string& address) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
    return parsed;
}

}  // namespace

void ExclusiveSocketOptions(int socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void CheckListenAddress(const std::string& address) {
    const auto parsed = ParseAddress(address);
    if (!parsed) throw DevServerError("the address to listen on is not an IPv4 address: " + address);
    if (parsed->s_addr == htonl(INADDR_ANY))
        throw DevServerError("the dev server listens on one address, not on every address (0.0.0.0)");
}

// The answer holds for the moment of the probe only, since the port is released again before the
// return.
bool PortInUse(const std::string& address, int port) {
    const auto parsed = ParseAddress(address);
    if (!parsed || port <= 0) return false;
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    ExclusiveSocketOptions(probe);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    where.sin_addr = *parsed;
    // errno is read before the close, which could overwrite it. A bind that fails for another
    // reason, such as an address this machine lacks, counts as not in use.
    const bool inUse =
        ::bind(probe, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 && errno == EADDRINUSE;
    ::close(probe);
    return inUse;
}

}  // namespace tools::devserver
