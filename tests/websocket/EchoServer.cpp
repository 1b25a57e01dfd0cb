/*
 * Runs a websocketpp server on a thread of its own and sends each message back with the opcode it
 * came with, so text stays text and bytes stay bytes. One template serves both the plain and the
 * TLS kind, and a callable passed to its constructor adds what differs. EchoServer forwards to it
 * through an abstract endpoint, which keeps the library's types out of the header. The port and
 * the count of opened connections are what tests read from outside.
 */
#include "tests/websocket/EchoServer.h"

#include <websocketpp/config/asio.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace testing_support {

class EchoServer::Endpoint {
public:
    virtual ~Endpoint() = default;
    virtual unsigned short Port() const noexcept = 0;
    virtual int OpenedConnections() const noexcept = 0;
};

namespace {

using PlainServer = websocketpp::server<websocketpp::config::asio>;
using SecureServer = websocketpp::server<websocketpp::config::asio_tls>;

std::shared_ptr<asio::ssl::context> ServerContext(const tools::devserver::ServerIdentity& identity) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    // OpenSSL takes its own reference to the certificate and the key, which is why the identity
    // may go away once the context is built.
    if (SSL_CTX_use_certificate(context->native_handle(), identity.Certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context->native_handle(), identity.Key.get()) != 1)
        throw std::runtime_error("the echo server cannot use its identity");
    return context;
}

// The server and its thread; the same for ws:// and wss://.
template <typename Server>
class EndpointOf final : public EchoServer::Endpoint {
public:
    // `prepare` sets what the kind of server needs before it listens.
    template <typename Prepare>
    explicit EndpointOf(Prepare prepare) {
        _server.clear_access_channels(websocketpp::log::alevel::all);
        _server.clear_error_channels(websocketpp::log::elevel::all);
        _server.init_asio();
        _server.set_reuse_addr(true);
        // Must run before listening starts, so that the TLS handler is in place for the first
        // connection.
        prepare(_server);
        // Runs on the server's thread while a test may read the count from its own, hence the
        // atomic.
        _server.set_open_handler([this](websocketpp::connection_hdl) { ++_opened; });
        _server.set_message_handler(
            [this](websocketpp::connection_hdl handle, typename Server::message_ptr message) {
                websocketpp::lib::error_code ignored;
                _server.send(handle, message->get_payload(), message->get_opcode(), ignored);
            });
        // Port 0 lets the system pick a free port, so the real number has to be read back from the
        // socket below.
        _server.listen(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        _server.start_accept();
        asio::error_code error;
        _port = _server.get_local_endpoint(error).port();
        // Started last: the socket already listens, so a client may connect as soon as the
        // constructor returns.
        _thread = std::thread([this] { _server.run(); });
    }
    ~EndpointOf() override {
        // Posting makes the stop run on the server's own thread, between handlers instead of
        // beside them. The join then waits for run() to return before the members are destroyed.
        asio::post(_server.get_io_service(), [this] {
            websocketpp::lib::error_code ignored;
            _server.stop_listening(ignored);
            _server.stop();
        });
        _thread.join();
    }

    unsigned short Port() const noexcept override { return _port; }
    int OpenedConnections() const noexcept override { return _opened; }

private:
    Server _server;
    unsigned short _port = 0;
    std::atomic<int> _opened{0};
    std::thread _thread;
};

}  // namespace

EchoServer::EchoServer() : _endpoint(std::make_unique<EndpointOf<PlainServer>>([](PlainServer&) {})) {}

EchoServer::EchoServer(const tools::devserver::ServerIdentity& identity)
    : _endpoint(std::make_unique<EndpointOf<SecureServer>>(
          [context = ServerContext(identity)](SecureServer& server) {
              // The lambda keeps a shared copy of the context, so it lives as long as the server
              // and is used for each connection.
              server.set_tls_init_handler([context](websocketpp::connection_hdl) { return context; });
          })) {}

// Defaulted here because unique_ptr needs the complete Endpoint to delete it, and the header only
// declares that type.
EchoServer::~EchoServer() = default;
unsigned short EchoServer::Port() const noexcept { return _endpoint->Port(); }
int EchoServer::OpenedConnections() const noexcept { return _endpoint->OpenedConnections(); }

}  // namespace testing_support
