// WebSocketTransport: the network side of WebSocketClient, one connection at a time, each on its
// own network thread.
//
// Kept apart, with a plain interface, because the web-socket library it wraps builds as C++17
// only. Its callbacks run on the network thread of the current connection. ConnectPlain() opens a
// ws:// address as it is; ConnectSecure() a wss:// address over TLS 1.2 or later, verifying the
// server's certificate chain against `caBundle` (a PEM file whose authorities are then the only
// ones trusted; empty, the system's default store) and its name against the address's host (a
// DNS name, or an IP address matched against the certificate's IP entries), with the host sent
// as SNI. A failed verification reaches Failed with OpenSSL's reason. Either Connect returns
// false and sets `error` to a complete text when the address cannot be connected to (not a
// web-socket address, an unreadable CA bundle); on success the connection's outcome arrives
// through the callbacks. Connecting again ends the previous connection first, so call it only
// once that one has closed. Send() and Close() act on the connection a Connect started.
// Destroying the transport closes the connection and joins its thread; no callback runs after
// that.
#pragma once

#include <filesystem>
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
    class Connection;

    explicit WebSocketTransport(Callbacks callbacks);
    ~WebSocketTransport();
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    bool ConnectPlain(const std::string& address, std::string& error);
    bool ConnectSecure(const std::string& address, const std::filesystem::path& caBundle, std::string& error);
    void Send(std::string payload, bool isText);
    void Close();

private:
    Callbacks _callbacks;
    std::unique_ptr<Connection> _connection;
};

}  // namespace platform::websocket
