// LoopbackPeer: a server on 127.0.0.1 that misbehaves below HTTP or outside https, where the dev
// server's faults cannot reach.
//
//   Silent               accepts connections and never sends a byte, not even a TLS greeting;
//   HandshakeThenSilent  completes the TLS handshake with its own identity, then says nothing;
//   Redirect             completes the handshake, reads one request head and answers 302 to the
//                        location that Location(path) names, then closes.
//
// Connections left silent stay open until the peer is destroyed, so a client waits on them as it
// would on a real peer. TrustPem is the authority a client must trust to get past the handshake;
// a client that does not trust it fails the handshake, which the peer shrugs off.
//
// Lifetime: the constructor binds a free port and starts one background thread that serves
// connections one after another; every blocking call on a connection is bounded by a receive
// and send timeout, so a client that goes quiet cannot hold that thread. The destructor stops
// the thread and closes every connection. Accepted() may be read from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace testing_support {

enum class PeerBehaviour { Silent, HandshakeThenSilent, Redirect };

struct LoopbackPeerOptions {
    PeerBehaviour Behaviour = PeerBehaviour::Silent;
    // With Redirect: the Location answered to a request for `path`.
    std::function<std::string(const std::string& path)> Location;
};

class LoopbackPeer {
public:
    // On failure to bind or to make the TLS identity throws std::runtime_error.
    explicit LoopbackPeer(LoopbackPeerOptions options);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int Port() const noexcept { return _port; }
    // "https://127.0.0.1:<port>".
    std::string BaseUrl() const;
    const std::string& TrustPem() const noexcept;
    // Connections accepted so far.
    std::size_t Accepted() const noexcept { return _accepted.load(); }

private:
    struct Tls;
    void Serve();
    void Take(int connection);

    LoopbackPeerOptions _options;
    std::unique_ptr<Tls> _tls;
    int _listener = -1;
    int _stopEvent = -1;
    int _port = 0;
    std::atomic<std::size_t> _accepted{0};
    std::thread _thread;
};

}  // namespace testing_support
