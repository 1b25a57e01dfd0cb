/*
 * Runs each connection on an endpoint and thread of its own, behind one interface that hides
 * whether TLS is used. Starting a connection prepares its handlers, queues the connect and then
 * launches the thread; later sends and closes are posted to that thread, so the library's
 * connection is worked on from one place. Outcomes return through the transport's callbacks on the
 * same thread. Replacing or destroying a connection stops its loop and joins the thread, so
 * callbacks of two connections cannot overlap.
 */
#include "platform/websocket/WebSocketTransport.h"

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <thread>

#include "platform/websocket/TlsContext.h"

namespace platform::websocket {

namespace {

using PlainClient = websocketpp::client<websocketpp::config::asio_client>;
using SecureClient = websocketpp::client<websocketpp::config::asio_tls_client>;

std::string FailureText(PlainClient::connection_ptr connection) { return connection->get_ec().message(); }

// Asks for the certificate verdict first, since the library's own code says only that the
// handshake failed; that code is the fallback for other causes.
std::string FailureText(SecureClient::connection_ptr connection) {
    std::string refusal =
        CertificateRefusal(connection->get_host(), connection->get_socket().native_handle());
    return refusal.empty() ? connection->get_ec().message() : refusal;
}

std::string NotAnAddress(const std::string& address) {
    return "the address is not a web-socket address: \"" + address + "\"";
}

}  // namespace

// Lets the transport hold either client type through one pointer, as the two endpoint types have
// no common base.
class WebSocketTransport::Connection {
public:
    virtual ~Connection() = default;
    virtual void Send(std::string payload, bool isText) = 0;
    virtual void Close() = 0;
};

namespace {

// One connection and the endpoint and thread it runs on; the same for ws:// and wss://.
template <typename Client>
class EndpointConnection final : public WebSocketTransport::Connection {
public:
    explicit EndpointConnection(const WebSocketTransport::Callbacks& events) : _events(events) {
        _endpoint.clear_access_channels(websocketpp::log::alevel::all);
        _endpoint.clear_error_channels(websocketpp::log::elevel::all);
        _endpoint.init_asio();
        // Keeps run() from returning while the loop has no work, so later posts still find a
        // running thread.
        _endpoint.start_perpetual();
    }
    // Must not run on the network thread, which cannot join itself. A connection whose Start()
    // failed has no thread and nothing to close.
    ~EndpointConnection() override {
        if (!_thread.joinable()) return;
        _endpoint.stop_perpetual();
        // Posted behind sends already queued, so those are handed to the library first. The close
        // is then attempted and the loop stopped without waiting for the peer's reply, so a silent
        // server cannot hold up the join.
        asio::post(_endpoint.get_io_service(), [this] {
            websocketpp::lib::error_code ignored;
            if (_handle.lock()) _endpoint.close(_handle, websocketpp::close::status::going_away, "", ignored);
            _endpoint.stop();
        });
        _thread.join();
    }

    Client& Endpoint() noexcept { return _endpoint; }

    // On success starts connecting on a new network thread; on failure sets `error`.
    bool Start(const std::string& address, std::string& error) {
        websocketpp::lib::error_code code;
        typename Client::connection_ptr connection = _endpoint.get_connection(address, code);
        if (code) {
            error = code == websocketpp::error::invalid_uri
                        ? NotAnAddress(address)
                        : "cannot connect to \"" + address + "\": " + code.message();
            return false;
        }
        // Handlers and handle are in place before the thread exists, so no outcome is missed and
        // the network thread sees a finished _handle. The connect posted below waits in the loop
        // until run() begins.
        SetHandlers(*connection);
        _handle = connection->get_handle();
        asio::post(_endpoint.get_io_service(), [this, connection] { _endpoint.connect(connection); });
        _thread = std::thread([this] { _endpoint.run(); });
        return true;
    }

    void Send(std::string payload, bool isText) override {
        // Returns before anything is sent. The closure owns the payload, and posts from one thread
        // run in order, which keeps the messages in order.
        asio::post(_endpoint.get_io_service(), [this, payload = std::move(payload), isText] {
            websocketpp::lib::error_code error;
            _endpoint.send(_handle, payload,
                           isText ? websocketpp::frame::opcode::text : websocketpp::frame::opcode::binary,
                           error);
            if (error) _events.Failed(error.message());
        });
    }

    void Close() override {
        asio::post(_endpoint.get_io_service(), [this] {
            websocketpp::lib::error_code error;
            _endpoint.close(_handle, websocketpp::close::status::normal, "", error);
            // A close the library refuses is reported as Closed with 1006, so the client does not
            // stay in Closing on its account.
            if (error) _events.Closed(websocketpp::close::status::abnormal_close, error.message());
        });
    }

private:
    void SetHandlers(typename Client::connection_type& connection) {
        connection.set_open_handler([this](websocketpp::connection_hdl) { _events.Opened(); });
        connection.set_message_handler(
            [this](websocketpp::connection_hdl, typename Client::message_ptr message) {
                _events.Received(message->get_payload(),
                                 message->get_opcode() == websocketpp::frame::opcode::text);
            });
        // The library calls this for a connection that never opened, and the close handler for one
        // that did.
        connection.set_fail_handler([this](websocketpp::connection_hdl handle) {
            _events.Failed(FailureText(_endpoint.get_con_from_hdl(handle)));
        });
        connection.set_close_handler([this](websocketpp::connection_hdl handle) {
            auto closed = _endpoint.get_con_from_hdl(handle);
            // Passes on what the peer sent: a server closing with 1001 yields 1001, while a
            // connection dropped without a close frame yields 1006.
            _events.Closed(closed->get_remote_close_code(), closed->get_remote_close_reason());
        });
    }

    // Refers to the transport's own _callbacks, declared before _connection there and so destroyed
    // after it.
    const WebSocketTransport::Callbacks& _events;
    Client _endpoint;
    websocketpp::connection_hdl _handle;
    std::thread _thread;
};

}  // namespace

WebSocketTransport::WebSocketTransport(Callbacks callbacks) : _callbacks(std::move(callbacks)) {}
WebSocketTransport::~WebSocketTransport() = default;

bool WebSocketTransport::ConnectPlain(const std::string& address, std::string& error) {
    // Ends the old connection and joins its thread before a new one is made. If the start then
    // fails, _connection stays null.
    _connection.reset();
    auto connection = std::make_unique<EndpointConnection<PlainClient>>(_callbacks);
    if (!connection->Start(address, error)) return false;
    _connection = std::move(connection);
    return true;
}

bool WebSocketTransport::ConnectSecure(const std::string& address, const std::filesystem::path& caBundle,
                                       std::string& error) {
    _connection.reset();
    // The library asks for the TLS context while it makes the connection, so the host it is
    // verified against comes from the address beforehand.
    const websocketpp::uri uri(address);
    // Checked before the TLS context is built, because the host taken from an invalid address
    // could not be verified against.
    if (!uri.get_valid() || !uri.get_secure()) {
        error = NotAnAddress(address);
        return false;
    }
    std::shared_ptr<asio::ssl::context> context = MakeClientTlsContext(uri.get_host(), caBundle, error);
    if (!context) return false;
    auto connection = std::make_unique<EndpointConnection<SecureClient>>(_callbacks);
    // Must be set before Start(), which creates the connection that asks for it. The captured
    // shared pointer keeps the context alive as long as the handler.
    connection->Endpoint().set_tls_init_handler([context](websocketpp::connection_hdl) { return context; });
    if (!connection->Start(address, error)) return false;
    _connection = std::move(connection);
    return true;
}

// Needs an earlier Connect that returned true, since _connection is null otherwise; the client's
// state checks ensure this for Send() and Close().
void WebSocketTransport::Send(std::string payload, bool isText) {
    _connection->Send(std::move(payload), isText);
}
void WebSocketTransport::Close() { _connection->Close(); }

}  // namespace platform::websocket
