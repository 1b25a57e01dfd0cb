// DevServer: the version service, content server and remote log sink of a release, over HTTPS
// on 127.0.0.1 (or the one address it is given, ListenSocket.h), with faults on demand.
//
// Paths served:
//   POST /prd/platform/version/getVersion  answers the release's version answer (a JSON file,
//        <release>/version.json unless another is given), read afresh for every request so a
//        packer may rewrite it while the server runs; records the decoded form fields. With a
//        deploy folder instead, the answer its channels give the form (tools/deploy/DeployLayout.h),
//        the same as deploy/nginx/version.js gives: a malformed form 400, a shedding channel 503
//        with Retry-After.
//   GET  /logstores/client/track           records the decoded query parameters of a report,
//        prints them as one line, answers 200 with an empty body.
//   GET  /logstores/client/outcome         the same for an outcome report (view/OutcomeReportFormat.h),
//        answered 204.
// With a reports log, both kinds of report are also appended to it as nginx's sink does
// (ReportSink.h), for launcher-pack's health tools.
//   GET  any other path                    the file at that path inside the content folder
//        (<release>/content unless another is given), e.g.
//        /assemblies/asm_Game.Core_<digest>.bytes; 404 for anything outside it or missing. With
//        its ETag and Last-Modified, and a part of it for a Range request (ByteRange.h).
// Faults (FaultPlan.h) change how the next requests are answered.
//
// Lifetime: the constructor makes (or loads) the TLS identity, writes the PEM to trust when
// asked, binds the port and starts serving on a background thread before it returns; Stop()
// (or the destructor) ends every wait and transfer in progress, joins the threads and frees
// the port. Connections are kept alive for further requests; one that stays idle for five
// seconds is closed, so it holds a worker no longer than that, and Stop ends idle ones at once.
// The same object serves tests in-process and the launcher-devserver process.
//
// Output lines and records are safe to read from any thread while the server runs. Starting a
// server ignores SIGPIPE for the whole process: a client that leaves mid-answer must end that
// answer, not the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/launcher-devserver/FaultPlan.h"
#include "tools/launcher-devserver/FormCodec.h"

namespace tools::devserver {

inline constexpr std::string_view VersionPath = "/prd/platform/version/getVersion";
inline constexpr std::string_view TrackPath = "/logstores/client/track";

struct DevServerOptions {
    // Holds version.json and content/; the two paths below override either.
    std::filesystem::path ReleaseFolder;
    // A deploy folder (releases/, content/, channels/) served instead of a release folder.
    std::filesystem::path DeployFolder;
    std::filesystem::path VersionAnswerPath;
    std::filesystem::path ContentFolder;
    // PEM files of the identity to present; both empty: a fresh local identity is made.
    std::filesystem::path CertificatePath;
    std::filesystem::path KeyPath;
    // Where to write the PEM a client must trust (its CA bundle); empty: not written.
    std::filesystem::path TrustPemPath;
    // 0 takes a free port.
    int Port = 0;
    // The IPv4 address to listen on; a fresh identity names it beside localhost and 127.0.0.1.
    std::string Address = "127.0.0.1";
    // Speaks only TLS 1.0 and 1.1, at OpenSSL's security level 0 which they need: a server every
    // client of this project must refuse. Whether a client's OpenSSL would speak them at all is
    // that process's policy (its OpenSSL configuration).
    bool LegacyTlsOnly = false;
    std::vector<FaultRule> Faults;
    // Sent with every answer, after the library's own headers (which it sends sorted by name).
    Fields ExtraHeaders;
    // Bounds of the faults that could otherwise run forever.
    std::chrono::milliseconds StallCap{60'000};
    std::uint64_t EndlessCap = std::uint64_t{1} << 30;
    // Where reports are appended as JSON lines (ReportSink.h); empty: not written.
    std::filesystem::path ReportsLogPath;
    // Receives one line per request and per report; empty: silent.
    std::function<void(const std::string&)> Output;
};

struct VersionRequest {
    std::string ContentType;
    std::string Body;
    Fields Form;
};

struct TrackReport {
    std::string Target;
    Fields Query;
};

class DevServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The port asked for is held by another socket (another dev server, say).
class PortInUseError : public DevServerError {
public:
    using DevServerError::DevServerError;
};

class DevServer {
public:
    // On success the server is serving when this returns; on failure (address, identity, port,
    // trust file) throws DevServerError (PortInUseError for a busy port) or IdentityError and
    // leaves nothing running.
    explicit DevServer(DevServerOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Ends all waits and transfers, stops accepting and joins; a second call does nothing.
    void Stop();

    int Port() const noexcept;
    // "https://<address>:<port>", without a trailing slash.
    std::string BaseUrl() const;
    const std::string& TrustPem() const noexcept;

    // Replaces the fault plan for the requests that arrive from now on.
    void SetFaults(std::vector<FaultRule> rules);

    // The latest 10000 of each kind, oldest first.
    std::vector<VersionRequest> VersionRequests() const;
    std::vector<TrackReport> Reports() const;
    std::vector<TrackReport> OutcomeReports() const;
    // Requests that arrived for `path` (faulted or not); a path ending in "/" counts every path
    // under it.
    std::size_t RequestCount(std::string_view path) const;
    // Body bytes handed to connections for `path` (an exact path), faulted or not: the whole body
    // of an answer sent at once, and what went out of one sent piece by piece (cut, drip, streams).
    std::uint64_t BytesSent(std::string_view path) const;
    // Connections accepted since the server started (each is one TLS handshake).
    std::size_t ConnectionsAccepted() const noexcept;

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace tools::devserver
