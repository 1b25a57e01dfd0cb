// ListenSocket: the dev server's rules for the socket it listens on.
//
// A dev server owns its port alone. The HTTP library's default asks for SO_REUSEPORT, with which
// a second server on a busy port starts as well and the kernel splits the connections between
// the two; the server uses ExclusiveSocketOptions instead, so such a bind fails, while a port
// whose last server has just ended (connections in TIME_WAIT) can still be taken again.
//
// It listens on one IPv4 address: 127.0.0.1 unless told another address of this machine (a
// test's network namespace, a phone on the desk's network); never on every address at once.
//
// Free functions without state; any thread.
#pragma once

#include <string>

namespace tools::devserver {

inline constexpr const char* LoopbackAddress = "127.0.0.1";

// SO_REUSEADDR only; called by the HTTP library for the socket before it binds.
void ExclusiveSocketOptions(int socket);

// On success returns; throws DevServerError when `address` is not a dotted IPv4 address or is
// the wildcard 0.0.0.0.
void CheckListenAddress(const std::string& address);

// Whether another socket holds `port` on `address` (a bind there fails with EADDRINUSE).
bool PortInUse(const std::string& address, int port);

}  // namespace tools::devserver
