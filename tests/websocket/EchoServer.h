// EchoServer: a web-socket server on loopback that sends every message back as it came, for
// the client's tests: plain (ws://), or over TLS (wss://) presenting a given identity. Runs on
// its own thread from construction to destruction. Kept apart, with a plain interface, because
// the web-socket library builds as C++17 only.
#pragma once

#include <memory>

#include "tools/launcher-devserver/ServerIdentity.h"

namespace testing_support {

class EchoServer {
public:
    EchoServer();
    // Serves wss:// with the identity's certificate and key; the identity need not outlive it.
    explicit EchoServer(const tools::devserver::ServerIdentity& identity);
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    // The port it listens on, on 127.0.0.1.
    unsigned short Port() const noexcept;
    // How many web-socket connections it has opened: their handshakes completed, TLS and all.
    int OpenedConnections() const noexcept;

    class Endpoint;

private:
    std::unique_ptr<Endpoint> _endpoint;
};

}  // namespace testing_support
