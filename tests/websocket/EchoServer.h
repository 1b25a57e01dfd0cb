// EchoServer: a web-socket server on loopback that sends every message back as it came, for
// the client's tests. Runs on its own thread from construction to destruction. Kept apart, with
// a plain interface, because the web-socket library builds as C++17 only.
#pragma once

#include <memory>

namespace testing_support {

class EchoServer {
public:
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    // The port it listens on, on 127.0.0.1.
    unsigned short Port() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace testing_support
