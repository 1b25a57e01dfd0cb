#include "tests/websocket/EchoServer.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <thread>

namespace testing_support {

namespace {
using Server = websocketpp::server<websocketpp::config::asio>;
}

struct EchoServer::Impl {
    Impl() {
        Endpoint.clear_access_channels(websocketpp::log::alevel::all);
        Endpoint.clear_error_channels(websocketpp::log::elevel::all);
        Endpoint.init_asio();
        Endpoint.set_reuse_addr(true);
        Endpoint.set_message_handler([this](websocketpp::connection_hdl handle, Server::message_ptr message) {
            websocketpp::lib::error_code ignored;
            Endpoint.send(handle, message->get_payload(), message->get_opcode(), ignored);
        });
        Endpoint.listen(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        Endpoint.start_accept();
        asio::error_code error;
        ListeningPort = Endpoint.get_local_endpoint(error).port();
        Thread = std::thread([this] { Endpoint.run(); });
    }
    ~Impl() {
        asio::post(Endpoint.get_io_service(), [this] {
            websocketpp::lib::error_code ignored;
            Endpoint.stop_listening(ignored);
            Endpoint.stop();
        });
        Thread.join();
    }

    Server Endpoint;
    unsigned short ListeningPort = 0;
    std::thread Thread;
};

EchoServer::EchoServer() : _impl(std::make_unique<Impl>()) {}
EchoServer::~EchoServer() = default;
unsigned short EchoServer::Port() const noexcept { return _impl->ListeningPort; }

}  // namespace testing_support
