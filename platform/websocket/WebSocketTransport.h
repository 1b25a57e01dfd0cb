// WebSocketTransport: the network side of WebSocketClient, one connection on its own thread.
//
// Kept apart, with a plain interface, because the web-socket library it wraps builds as C++17
// only. Its callbacks run on the transport's network thread. Connect() returns false and sets
// `error` when the address is not one the library can connect to. Destroying the transport
// closes the connection and joins the thread; no callback runs after that.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::websocket {

class WebSocketTransport {
public:
    struct Callbacks {
        std::function<void()> Opened;
        std::function<void(std::string payload, bool isText)> Received;
        std::function<void(std::string reason)> Failed;
        std::function<void(int code, std::string reason)> Closed;
    };

    explicit WebSocketTransport(Callbacks callbacks);
    ~WebSocketTransport();
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    bool Connect(const std::string& address, std::string& error);
    void Send(std::string payload, bool isText);
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform::websocket
