#include "platform/websocket/WebSocketTransport.h"

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <thread>

namespace platform::websocket {

namespace {
using Client = websocketpp::client<websocketpp::config::asio_client>;
}

struct WebSocketTransport::Impl {
    explicit Impl(Callbacks callbacks) : Events(std::move(callbacks)) {
        Endpoint.clear_access_channels(websocketpp::log::alevel::all);
        Endpoint.clear_error_channels(websocketpp::log::elevel::all);
        Endpoint.init_asio();
        Endpoint.start_perpetual();
        Thread = std::thread([this] { Endpoint.run(); });
    }
    ~Impl() {
        Endpoint.stop_perpetual();
        asio::post(Endpoint.get_io_service(), [this] {
            websocketpp::lib::error_code ignored;
            if (Connection.lock())
                Endpoint.close(Connection, websocketpp::close::status::going_away, "", ignored);
            Endpoint.stop();
        });
        Thread.join();
    }

    Callbacks Events;
    Client Endpoint;
    websocketpp::connection_hdl Connection;
    std::thread Thread;
};

WebSocketTransport::WebSocketTransport(Callbacks callbacks)
    : _impl(std::make_unique<Impl>(std::move(callbacks))) {}
WebSocketTransport::~WebSocketTransport() = default;

bool WebSocketTransport::Connect(const std::string& address, std::string& error) {
    websocketpp::lib::error_code code;
    Client::connection_ptr connection = _impl->Endpoint.get_connection(address, code);
    if (code) {
        error = code.message();
        return false;
    }
    Impl& impl = *_impl;
    connection->set_open_handler([&impl](websocketpp::connection_hdl) { impl.Events.Opened(); });
    connection->set_message_handler([&impl](websocketpp::connection_hdl, Client::message_ptr message) {
        impl.Events.Received(message->get_payload(),
                             message->get_opcode() == websocketpp::frame::opcode::text);
    });
    connection->set_fail_handler([&impl](websocketpp::connection_hdl handle) {
        impl.Events.Failed(impl.Endpoint.get_con_from_hdl(handle)->get_ec().message());
    });
    connection->set_close_handler([&impl](websocketpp::connection_hdl handle) {
        auto closed = impl.Endpoint.get_con_from_hdl(handle);
        impl.Events.Closed(closed->get_remote_close_code(), closed->get_remote_close_reason());
    });
    impl.Connection = connection->get_handle();
    asio::post(impl.Endpoint.get_io_service(), [&impl, connection] { impl.Endpoint.connect(connection); });
    return true;
}

void WebSocketTransport::Send(std::string payload, bool isText) {
    Impl& impl = *_impl;
    asio::post(impl.Endpoint.get_io_service(), [&impl, payload = std::move(payload), isText] {
        websocketpp::lib::error_code error;
        impl.Endpoint.send(impl.Connection, payload,
                           isText ? websocketpp::frame::opcode::text : websocketpp::frame::opcode::binary,
                           error);
        if (error) impl.Events.Failed(error.message());
    });
}

void WebSocketTransport::Close() {
    Impl& impl = *_impl;
    asio::post(impl.Endpoint.get_io_service(), [&impl] {
        websocketpp::lib::error_code error;
        impl.Endpoint.close(impl.Connection, websocketpp::close::status::normal, "", error);
        if (error) impl.Events.Closed(1006, error.message());
    });
}

}  // namespace platform::websocket
