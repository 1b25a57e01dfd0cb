/*
 * Runs a TLS server on a loopback port, with one thread that takes connections one at a time and
 * either holds them silent, holds them after the handshake, or answers with a redirect and closes
 * them. The constructor has the socket listening before the thread starts, so clients can connect
 * as soon as it returns. The destructor wakes the thread through an event descriptor and joins it
 * before it releases the held connections, which belong to that thread until then.
 */
#include "tests/reliability/network/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "tools/launcher-devserver/ServerIdentity.h"

namespace testing_support {

namespace {

// Three seconds for each blocking read or write. One thread serves everyone, so a client that
// stalls in its handshake would otherwise hold up later connections and the destructor's join.
constexpr timeval ConnectionBound{3, 0};
constexpr std::size_t RequestHeadCap = 64 * 1024;

struct SslFree {
    void operator()(SSL* ssl) const noexcept { SSL_free(ssl); }
};
struct ContextFree {
    void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
};

// The path of a request line "METHOD /path HTTP/1.1"; "/" when it cannot be read.
std::string RequestPath(const std::string& head) {
    // For "GET /a/b HTTP/1.1" the spaces are at 3 and 8, so the result is the 4 characters from
    // index 4, "/a/b".
    const auto start = head.find(' ');
    const auto end = start == std::string::npos ? start : head.find(' ', start + 1);
    if (end == std::string::npos) return "/";
    return head.substr(start + 1, end - start - 1);
}

std::string ReadHead(SSL* ssl) {
    std::string head;
    char buffer[4096];
    // The cap is checked before each read, so a head can pass it by up to one buffer, less a byte.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < RequestHeadCap) {
        const int read = SSL_read(ssl, buffer, sizeof buffer);
        // A closed connection, an error or a timeout ends the head early. What was read is still
        // returned, and an empty head becomes the path "/".
        if (read <= 0) break;
        head.append(buffer, static_cast<std::size_t>(read));
    }
    return head;
}

}  // namespace

struct LoopbackPeer::Tls {
    tools::devserver::ServerIdentity Identity = tools::devserver::MakeLocalIdentity();
    std::unique_ptr<SSL_CTX, ContextFree> Context{SSL_CTX_new(TLS_server_method())};
    // Connections held silent, with their TLS state when they have one.
    std::vector<int> Held;
    // SSL_set_fd does not hand over ownership of the socket, so freeing a session leaves it open;
    // that is why the descriptor is kept in Held as well.
    std::vector<std::unique_ptr<SSL, SslFree>> HeldSessions;
};

LoopbackPeer::LoopbackPeer(LoopbackPeerOptions options)
    : _options(std::move(options)), _tls(std::make_unique<Tls>()) {
    if (!_tls->Context ||
        SSL_CTX_use_certificate(_tls->Context.get(), _tls->Identity.Certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(_tls->Context.get(), _tls->Identity.Key.get()) != 1)
        throw std::runtime_error("loopback peer: cannot set up TLS");
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname
    // then writes the chosen port back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener, 64) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Read before close, which may overwrite errno. The socket is closed here because the
        // destructor does not run when a constructor throws.
        const std::string reason = std::strerror(errno);
        if (_listener >= 0) ::close(_listener);
        throw std::runtime_error("loopback peer: cannot listen: " + reason);
    }
    _port = ntohs(address.sin_port);
    _stopEvent = ::eventfd(0, EFD_CLOEXEC);
    _thread = std::thread([this] { Serve(); });
}

LoopbackPeer::~LoopbackPeer() {
    const std::uint64_t one = 1;
    // The thread waits in poll without a timeout, so if this write failed the join would never
    // return.
    if (::write(_stopEvent, &one, sizeof one) < 0) std::terminate();
    _thread.join();
    _tls->HeldSessions.clear();
    for (const int connection : _tls->Held) ::close(connection);
    ::close(_listener);
    ::close(_stopEvent);
}

std::string LoopbackPeer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(_port); }

const std::string& LoopbackPeer::TrustPem() const noexcept { return _tls->Identity.TrustPem; }

void LoopbackPeer::Serve() {
    while (true) {
        pollfd watched[2] = {{_listener, POLLIN, 0}, {_stopEvent, POLLIN, 0}};
        // After an interrupted poll both revents are still 0, so the loop simply polls again.
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
        if (watched[1].revents != 0) return;
        if (watched[0].revents == 0) continue;
        const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Counted before the connection is handled, so silent ones and failed handshakes are
        // included.
        ++_accepted;
        Take(connection);
    }
}

void LoopbackPeer::Take(int connection) {
    if (_options.Behaviour == PeerBehaviour::Silent) {
        // The client's TCP connection succeeds, but its handshake gets no reply until the
        // destructor closes the socket.
        _tls->Held.push_back(connection);
        return;
    }
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &ConnectionBound, sizeof ConnectionBound);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &ConnectionBound, sizeof ConnectionBound);
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(_tls->Context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), connection) != 1 || SSL_accept(ssl.get()) != 1) {
        ::close(connection);
        return;
    }
    if (_options.Behaviour == PeerBehaviour::HandshakeThenSilent) {
        _tls->Held.push_back(connection);
        _tls->HeldSessions.push_back(std::move(ssl));
        return;
    }
    // Location is called on the peer's own thread, so whatever it captures must outlive the peer
    // and bear use from there.
    const std::string answer =
        "HTTP/1.1 302 Found\r\nLocation: " + _options.Location(RequestPath(ReadHead(ssl.get()))) +
        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SSL_write(ssl.get(), answer.data(), static_cast<int>(answer.size()));
    SSL_shutdown(ssl.get());
    ssl.reset();
    ::close(connection);
}

}  // namespace testing_support
