// WebSocketClient: a client of one web-socket connection (wss://, and ws:// where allowed), with
// open, close, message and error events.
//
// Trust: a wss:// connection runs over TLS 1.2 or later and always verifies the server: its
// certificate chain against the settings' CaBundle alone when that is set (a PEM file of
// authorities; the system's store is then not consulted), otherwise against the system's
// default store; and its certificate against the address's host (a DNS name, or an IP address
// the certificate must list as one), which is also sent as SNI. A plain ws:// address connects
// only when the settings' AllowPlainWebSocket is on, for development. The settings are the
// WebSocketSettings given to the constructor, or else the ones the current engine provides as
// a service (the player fills them from the app settings' "web" section: "caBundle",
// "allowPlainWebSocket"), or else the defaults: the system's store, no plain ws://.
//
// Errors, each raised as ErrorOccurred with the text below and followed by Closed (code 1006):
//   - the address is neither ws:// nor wss:// or does not parse: "the address is not a
//     web-socket address: ..."; raised at the first dispatch after Connect();
//   - ws:// without AllowPlainWebSocket: "plain web sockets are not allowed: ..."; at once as
//     well, and nothing is sent on the network;
//   - a CA bundle that cannot be read: "cannot read the CA bundle ...", at once;
//   - a certificate that fails verification (an unknown authority, another host's name, an
//     expired one): "the certificate of <host> was refused: <OpenSSL's reason>", when the
//     handshake ends; no web-socket bytes are exchanged;
//   - any other failure to connect or to send: the network layer's text.
// A connection is never downgraded: a wss:// address either verifies or fails.
//
// The connection runs on the client's own network thread; its events are queued there and
// raised on the main thread: in the frame loop's web phase when an engine exists (the client
// registers itself with the current engine, which must outlive it), otherwise by
// DispatchEvents(). Connect() starts connecting and returns at once. Send() queues a binary or
// text message: On success it is sent in order; when the connection is not open it throws
// std::logic_error and sends nothing. Close() starts the closing handshake; Closed follows.
// Destroying the client closes the connection without raising further events.
//
// The methods are for the main thread; the client's network thread touches only its own state.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Delegate.h"

namespace platform::websocket {

// Declared only: the catalogue builds this header into modules that keep every inline function,
// and those of <filesystem> (which the settings need) do not link from there.
struct WebSocketSettings;

struct OpenEventArgs {};
struct CloseEventArgs {
    std::int32_t Code = 0;
    std::string Reason;
};
struct MessageEventArgs {
    std::vector<std::uint8_t> Data;
    bool IsText = false;
};
struct ErrorEventArgs {
    std::string Message;
};

// What one receive of a web socket took in.
struct SocketReceiveResult {
    enum class MessageType : std::uint8_t { Text, Binary, Close };
    std::int32_t Count = 0;
    bool EndOfMessage = false;
    MessageType Type = MessageType::Text;
    std::int32_t CloseStatus = 0;
    friend bool operator==(const SocketReceiveResult&, const SocketReceiveResult&) = default;
    std::size_t GetHashCode() const noexcept {
        return static_cast<std::size_t>(Count) * 31 + static_cast<std::size_t>(Type) * 7 +
               (EndOfMessage ? 1 : 0);
    }
};

// The handlers of one event, called in the order they were added.
template <typename Args>
class HandlerList {
public:
    void Add(core::EventHandler<Args> handler) { _handlers.push_back(std::move(handler)); }
    void Remove(const core::EventHandler<Args>& handler) {
        for (auto it = _handlers.begin(); it != _handlers.end(); ++it)
            if (*it == handler) {
                _handlers.erase(it);
                return;
            }
    }
    void Raise(const core::Ref<>& sender, const Args& args) const {
        const auto handlers = _handlers;
        for (const auto& handler : handlers) handler(sender, args);
    }

private:
    std::vector<core::EventHandler<Args>> _handlers;
};

class WebSocketClient {
public:
    enum class State { Idle, Connecting, Open, Closing, Closed };

    // Takes the settings the current engine provides, or the defaults.
    explicit WebSocketClient(std::string address);
    WebSocketClient(std::string address, const WebSocketSettings& settings);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    HandlerList<OpenEventArgs> Opened;
    HandlerList<CloseEventArgs> Closed;
    HandlerList<MessageEventArgs> MessageReceived;
    HandlerList<ErrorEventArgs> ErrorOccurred;

    const std::string& Address() const noexcept { return _address; }
    State GetState() const noexcept;

    void Connect();
    void Send(std::span<const std::uint8_t> bytes);
    void Send(std::string_view text);
    void Close();
    // Raises the events queued so far; returns how many.
    std::size_t DispatchEvents();

private:
    class Impl;
    std::string _address;
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform::websocket
