/*
 * Serves a release or deploy folder over HTTPS from a background listener and a fixed set of
 * workers, and records what was asked and sent. An accepted connection passes through
 * ConnectionPool to a worker, and its requests enter State::Handle, which counts the request,
 * takes a fault rule, runs what comes before an answer, then routes and delivers. Records and
 * counters sit in State behind one mutex, and the getters copy them out under it. Stop first
 * signals the stop event and shuts the tracked sockets, so that waiting workers return and the
 * listener can be joined.
 */
#include "tools/launcher-devserver/DevServer.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "packages/EncodedSibling.h"
#include "tools/deploy/DeployLayout.h"
#include "tools/launcher-devserver/ByteRange.h"
#include "tools/launcher-devserver/ContentFolder.h"
#include "tools/launcher-devserver/FaultDelivery.h"
#include "tools/launcher-devserver/ListenSocket.h"
#include "tools/launcher-devserver/ReportSink.h"
#include "tools/launcher-devserver/ServerIdentity.h"
#include "tools/launcher-devserver/VersionForm.h"
#include "view/OutcomeReportFormat.h"

namespace tools::devserver {

namespace {

// A connection occupies its worker until it closes, so with 16 being served a seventeenth waits in
// the queue.
constexpr std::size_t WorkerCount = 16;
// How long Stop waits for the listener to end before it calls the library's stop() again.
constexpr auto StopRetryInterval = std::chrono::milliseconds(5);
// A long-running server keeps the latest records only.
constexpr std::size_t KeptRecords = 10'000;
// A client keeps one connection for a whole launch; an idle one ends after this, so it holds a
// worker no longer.
constexpr time_t KeepAliveSeconds = 5;
// After this many requests the library closes the connection, and the client needs a new
// handshake.
constexpr std::size_t RequestsPerConnection = 1000;
constexpr const char* PlainType = "text/plain; charset=utf-8";

// Adds a record and drops the oldest once there are more than KeptRecords: the 10001st pushes out
// the first. The caller holds State::Mutex, since the deques have no lock of their own.
template <typename Record>
void Keep(std::deque<Record>& records, Record record) {
    records.push_back(std::move(record));
    if (records.size() > KeptRecords) records.pop_front();
}

// Gives one compact line with the fields in the order they came; a name that comes again
// overwrites the earlier value.
std::string FieldsAsJson(const Fields& fields) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, value] : fields) object[name] = value;
    // Decoded fields may hold any bytes. The replace handler puts a replacement character where
    // they are not valid UTF-8; the default handler would throw and fail the request.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// "Application/X-Www-Form-Urlencoded ; charset=utf-8" gives "application/x-www-form-urlencoded".
std::string MediaType(const std::string& header) {
    std::string type = header.substr(0, header.find(';'));
    // For a blank header find_first_not_of gives npos, so this erases the whole text; below, npos
    // + 1 wraps to 0 and the erase is harmless. The result is then an empty type.
    type.erase(0, type.find_first_not_of(" \t"));
    type.erase(type.find_last_not_of(" \t") + 1);
    // The cast to unsigned char matters: tolower is undefined for a negative char.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

// Whether an Accept-Encoding header takes `encoding` (named, and not with q=0).
bool AcceptsEncoding(std::string_view header, std::string_view encoding) {
    // Takes one comma-separated item per turn, and the first item that names the encoding decides.
    // A "*" item is not taken as naming it.
    while (!header.empty()) {
        const auto comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const auto semicolon = item.find(';');
        std::string_view name = item.substr(0, semicolon);
        std::string_view parameters = semicolon == std::string_view::npos ? "" : item.substr(semicolon + 1);
        const auto trim = [](std::string_view text) {
            const auto first = text.find_first_not_of(" \t");
            if (first == std::string_view::npos) return std::string_view();
            // Both searches succeed here, because a text of blanks only has already returned.
            return text.substr(first, text.find_last_not_of(" \t") - first + 1);
        };
        name = trim(name);
        parameters = trim(parameters);
        // The sizes are compared first because std::equal reads as many characters from `encoding`
        // as `name` has. Only the header's side is lowered, so `encoding` must be given in lower
        // case.
        const bool named = name.size() == encoding.size() &&
                           std::equal(name.begin(), name.end(), encoding.begin(), [](char a, char b) {
                               return std::tolower(static_cast<unsigned char>(a)) == b;
                           });
        // True for "q=0", "q=0." and "q=0.000", which hold no other character than those listed;
        // "q=0.5" stops at the 5 and counts as accepted.
        const bool refused =
            parameters.starts_with("q=0") && parameters.find_first_not_of("q=0.") == std::string_view::npos;
        if (named) return !refused;
    }
    return false;
}

// The Range a content answer honours: none for a server that ignores ranges, another than asked
// for one that answers elsewhere.
std::string RangeToAnswer(const httplib::Request& request, const std::optional<FaultRule>& fault) {
    // Empty when the request has no Range header, which gives a whole answer just as the Whole
    // fault does.
    std::string range = request.get_header_value("Range");
    if (fault && fault->Kind == FaultKind::Whole) return "";
    if (fault && fault->Kind == FaultKind::Elsewhere)
        return RangeStartingEarlier(range, static_cast<std::uint64_t>(fault->Value));
    return range;
}

// Returns nothing when the file cannot be opened or read, so a caller can tell that from an empty
// file.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    // Only the input stream is checked: copying an empty file sets the fail bit on `content`, yet
    // it is a good read and gives an empty string.
    if (file.bad()) return std::nullopt;
    return std::move(content).str();
}

// Writes beside the target and renames over it, so a client that reads the path meanwhile sees the
// old PEM or the new one, never half of it.
void WriteTrustPem(const std::filesystem::path& path, const std::string& pem) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << pem;
        // Closed by hand before the check, because a failed flush shows in the stream's state only
        // after the close; the destructor would hide it.
        file.close();
        if (!file) throw DevServerError("cannot write the trusted certificate to " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw DevServerError("cannot write the trusted certificate to " + path.string() + ": " +
                             error.message());
}

// Picks the certificate to present: the given pair, or a fresh one when neither path is set. One
// path without the other is an error.
ServerIdentity IdentityFor(const DevServerOptions& options) {
    if (options.CertificatePath.empty() && options.KeyPath.empty()) {
        if (options.Address == LoopbackAddress) return MakeLocalIdentity();
        // A client checks the address it connects to against the certificate's names, so an
        // address other than loopback has to be among them.
        return MakeIdentityFor("localhost", "DNS:localhost,IP:127.0.0.1,IP:" + options.Address);
    }
    if (options.CertificatePath.empty() || options.KeyPath.empty()) {
        throw DevServerError("a certificate and its key are given together, or neither");
    }
    return LoadIdentity(options.CertificatePath, options.KeyPath);
}

// Both bounds are needed: the minimum alone would still let newer versions be negotiated. Each
// setter returns 1 on success.
void LimitToLegacyTls(SSL_CTX* context) {
    SSL_CTX_set_security_level(context, 0);
    if (SSL_CTX_set_min_proto_version(context, TLS1_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION) != 1)
        throw DevServerError("cannot limit the server to TLS 1.0 and 1.1");
}

// The connections being served, so that Stop can end those that wait idle for their next request.
// Each is known by a duplicate of its socket, owned here: shutting that down ends the connection,
// and its number cannot be taken by another file while it is held.
class OpenConnections {
public:
    // The connection served on this thread, from its first request until it closes.
    class Scope {
    public:
        // A worker serves one connection at a time, so its thread has at most one Scope, and
        // Current names it.
        explicit Scope(OpenConnections& connections) noexcept : _connections(connections) { Current = this; }
        ~Scope() {
            Current = nullptr;
            if (_socket >= 0) _connections.Forget(_socket);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        // Called for each request, but only the first one on a connection is tracked; later ones
        // find _socket set. Outside a Scope it does nothing. If the duplicate could not be made,
        // _socket stays -1 and the next request tries again.
        static void Seen(int socket) {
            if (Current && Current->_socket < 0) Current->_socket = Current->_connections.Track(socket);
        }

    private:
        // The request handler is not told which pool task it runs in. It runs on the thread of
        // that task, though, so a thread-local pointer links the two.
        static inline thread_local Scope* Current = nullptr;
        OpenConnections& _connections;
        int _socket = -1;
    };

    // Called on the listener's thread while other threads may read the count, hence the atomic.
    void Accepted() noexcept { ++_accepted; }
    std::size_t AcceptedCount() const noexcept { return _accepted; }

    // Ends every connection, and each one seen after.
    void EndAll() {
        // _ending is set under the same lock as the walk. A connection tracked at that moment is
        // either already in the set and shut here, or finds _ending set in Track and is shut
        // there.
        std::lock_guard lock(_mutex);
        _ending = true;
        for (const int socket : _sockets) ::shutdown(socket, SHUT_RDWR);
    }

private:
    int Track(int socket) {
        // The lowest free descriptor number that refers to the same socket, closed on exec.
        // Shutting the duplicate down acts on the connection itself, so a worker blocked in a read
        // on the library's descriptor returns.
        const int own = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return -1;
        std::lock_guard lock(_mutex);
        _sockets.insert(own);
        if (_ending) ::shutdown(own, SHUT_RDWR);
        return own;
    }
    // Removes the number from the set before closing it, so EndAll cannot shut down a number that
    // has since gone to another file. While this duplicate is open the connection's socket lives
    // on; after ClientWatch::Drop(true) has replaced the library's descriptor, it is this close
    // that lets the reset go out.
    void Forget(int socket) {
        {
            std::lock_guard lock(_mutex);
            _sockets.erase(socket);
        }
        ::close(socket);
    }

    std::atomic<std::size_t> _accepted{0};
    std::mutex _mutex;
    std::set<int> _sockets;
    bool _ending = false;
};

// The server's workers: every accepted connection passes through enqueue, once.
class ConnectionPool final : public httplib::ThreadPool {
public:
    explicit ConnectionPool(OpenConnections& connections)
        : ThreadPool(WorkerCount), _connections(connections) {}

    // Counts at acceptance, before a worker is free, so connections still in the queue are
    // included. The Scope surrounds the whole of `serve`, which handles all requests of the
    // connection, and its destructor releases the duplicate afterwards.
    void enqueue(std::function<void()> serve) override {
        _connections.Accepted();
        ThreadPool::enqueue([serve = std::move(serve), &connections = _connections] {
            OpenConnections::Scope scope(connections);
            serve();
        });
    }

private:
    OpenConnections& _connections;
};

}  // namespace

// What the listener, the workers and the public methods share. DevServer keeps it behind a
// pointer, so the references its lambdas hold stay valid. The members up to Faults are built in
// declaration order from Options, which must therefore stay first.
struct DevServer::State {
    DevServerOptions Options;
    ServerIdentity Identity;
    ContentFolder Content;
    std::filesystem::path VersionAnswer;
    FaultPlan Faults;
    // Written once by Stop and polled by each ClientWatch. It is closed only in ~State, after the
    // workers that poll it have ended.
    int StopEvent = -1;
    std::unique_ptr<httplib::SSLServer> Server;
    int Port = 0;
    std::thread Listener;
    bool Stopped = false;
    bool ListenerDone = false;
    std::condition_variable ListenerEnded;

    // Guards the three record queues, Counts, Sent and ListenerDone. It is held only for short
    // updates and copies, not while files are read or answers sent.
    mutable std::mutex Mutex;
    std::deque<VersionRequest> VersionRequests;
    std::deque<TrackReport> Reports;
    std::deque<TrackReport> OutcomeReports;
    std::unique_ptr<ReportSink> ReportsLog;
    // Output has its own lock, so that a callback may read the records.
    std::mutex OutputMutex;
    // The transparent comparison lets the getters look up a string_view without building a string.
    std::map<std::string, std::size_t, std::less<>> Counts;
    std::map<std::string, std::uint64_t, std::less<>> Sent;
    OpenConnections Connections;

    // An explicit content folder wins, then the deploy folder's "content", then the release
    // folder's. With a deploy folder, VersionAnswer is set but AnswerVersion does not read it.
    explicit State(DevServerOptions options)
        : Options(Checked(std::move(options))),
          Identity(IdentityFor(Options)),
          Content(!Options.ContentFolder.empty()
                      ? Options.ContentFolder
                      : (Options.DeployFolder.empty() ? Options.ReleaseFolder : Options.DeployFolder) /
                            "content"),
          VersionAnswer(Options.VersionAnswerPath.empty() ? Options.ReleaseFolder / "version.json"
                                                          : Options.VersionAnswerPath),
          Faults(Options.Faults),
          ReportsLog(Options.ReportsLogPath.empty() ? nullptr : OpenReportsLog(Options.ReportsLogPath)) {}
    // Turns the sink's own error into DevServerError, the type that callers of the constructor are
    // told to expect.
    static std::unique_ptr<ReportSink> OpenReportsLog(const std::filesystem::path& path) {
        try {
            return std::make_unique<ReportSink>(path);
        } catch (const ReportSinkError& failure) {
            throw DevServerError(failure.what());
        }
    }
    // Runs while Options, the first member, is initialised, so the address is checked before
    // IdentityFor puts it into a certificate and before the reports log is opened.
    static DevServerOptions Checked(DevServerOptions options) {
        CheckListenAddress(options.Address);
        return options;
    }
    ~State() {
        if (StopEvent >= 0) ::close(StopEvent);
    }

    // The callback runs with OutputMutex held, so lines from different workers reach it one at a
    // time.
    void Print(const std::string& line) {
        if (!Options.Output) return;
        std::lock_guard lock(OutputMutex);
        Options.Output(line);
    }

    void Count(const std::string& path) {
        std::lock_guard lock(Mutex);
        ++Counts[path];
    }

    void CountSent(const std::string& path, std::uint64_t bytes) {
        std::lock_guard lock(Mutex);
        Sent[path] += bytes;
    }

    // Records the request before looking at whether it can be answered, so a malformed form is
    // kept and printed as well.
    Answer AnswerVersion(const httplib::Request& request) {
        VersionRequest record{request.get_header_value("Content-Type"), request.body,
                              DecodeFields(request.body)};
        // Printed while the record is still whole; Keep moves it away below.
        Print("[getVersion] " + FieldsAsJson(record.Form));
        {
            std::lock_guard lock(Mutex);
            Keep(VersionRequests, std::move(record));
        }
        if (!Options.DeployFolder.empty()) return AnswerFromDeploy(request);
        auto answer = ReadFile(VersionAnswer);
        if (!answer)
            return Answer{500, "text/plain", "no version answer at " + VersionAnswer.string() + "\n"};
        return Answer{200, "application/json", std::move(*answer)};
    }

    // Decodes the body again because the record's copy has been moved into the queue. A wrong
    // media type is reported ahead of a problem in the fields.
    Answer AnswerFromDeploy(const httplib::Request& request) {
        const auto form = ReadVersionForm(DecodeFields(request.body));
        if (MediaType(request.get_header_value("Content-Type")) != "application/x-www-form-urlencoded")
            return Answer{400, PlainType,
                          "malformed form: the body must be application/x-www-form-urlencoded\n"};
        if (const auto* problem = std::get_if<std::string>(&form))
            return Answer{400, PlainType, "malformed form: " + *problem + "\n"};
        const auto& fields = std::get<VersionForm>(form);
        auto answer = tools::deploy::AnswerVersionRequest(Options.DeployFolder, fields.BuildType,
                                                          fields.GameVersion, fields.IsPre);
        Answer served{answer.Status, answer.ContentType, std::move(answer.Body)};
        if (answer.RetryAfterSeconds)
            served.Headers.push_back({"Retry-After", std::to_string(*answer.RetryAfterSeconds)});
        if (answer.Status == 200) served.Headers.push_back({"Cache-Control", "no-store"});
        return served;
    }

    // Shared by both report paths: `kept` chooses the queue, and an empty logPath marks a track
    // report, which also sets the printed tag. The log gets the raw query, still encoded, while
    // the record and the printed line hold decoded fields.
    Answer AnswerReport(const httplib::Request& request, std::deque<TrackReport>& kept,
                        std::string_view logPath, int status) {
        TrackReport report{request.target, DecodeFields(QueryOf(request.target))};
        Print((logPath.empty() ? "[track] " : "[outcome] ") + FieldsAsJson(report.Query));
        if (ReportsLog) ReportsLog->Append(logPath, QueryOf(request.target), status, request.remote_addr);
        {
            std::lock_guard lock(Mutex);
            Keep(kept, std::move(report));
        }
        return Answer{status, "text/plain", ""};
    }

    // Resolves the file and its encoded sibling separately. Both go through ContentFolder, so the
    // sibling's path meets the same refusals as the file's.
    Answer AnswerContent(const httplib::Request& request, std::string_view range) {
        auto file = Content.Resolve(request.path);
        // A file with an encoded sibling answers with it a whole request that accepts its
        // encoding; a part is always of the file itself.
        const auto sibling =
            file ? Content.Resolve(request.path + std::string(game::packages::EncodedSiblingSuffix))
                 : std::nullopt;
        // Looks at the header the client sent, not at `range`: when the Whole fault has emptied
        // `range`, a range request still gets the plain file, complete.
        const bool encoded =
            sibling && !request.has_header("Range") &&
            AcceptsEncoding(request.get_header_value("Accept-Encoding"), game::packages::SiblingEncoding);
        if (encoded) file = sibling;
        // Looked at before the read: a file replaced in between then answers under the older
        // validators, which a client only ever uses to ask again.
        auto validators = file ? ValidatorsOf(*file) : std::nullopt;
        // Nothing is read when the path was refused or its validators could not be had; these
        // cases and a failed read all end in the same 404.
        std::optional<std::string> bytes = validators ? ReadFile(*file) : std::nullopt;
        if (!bytes) return Answer{404, "text/plain", "not found: " + request.path + "\n"};
        // An encoded answer passes an empty range and If-Range, so that it stays whole.
        Answer answer = AnswerPart(Answer{200, "application/octet-stream", std::move(*bytes)}, *validators,
                                   encoded ? "" : range, encoded ? "" : request.get_header_value("If-Range"));
        if (encoded)
            answer.Headers.emplace_back("Content-Encoding", std::string(game::packages::SiblingEncoding));
        // Also added to plain answers once a sibling exists; otherwise a cache could store one
        // form and hand it to a client that asked for the other.
        if (sibling) answer.Headers.emplace_back("Vary", "Accept-Encoding");
        return answer;
    }

    // The version path takes POST only and the others refuse it, so the order of these tests
    // decides between 405 and 404. A HEAD request follows the GET branches, and so a HEAD on a
    // report path is recorded too.
    Answer Route(const httplib::Request& request, std::string_view range) {
        bool post = request.method == "POST";
        if (request.path == VersionPath) {
            return post ? AnswerVersion(request) : Answer{405, "text/plain", "use POST\n"};
        }
        if (post) return Answer{404, "text/plain", "not found: " + request.path + "\n"};
        if (request.path == TrackPath) return AnswerReport(request, Reports, "", 200);
        if (request.path == game::view::OutcomePath)
            return AnswerReport(request, OutcomeReports, request.path, 204);
        return AnswerContent(request, range);
    }

    void Handle(const httplib::Request& request, httplib::Response& response) {
        // Comes before any fault can end the request, so RequestCount includes requests that got
        // no answer.
        Count(request.path);
        // Done before the fault runs, so that a connection held in a wait or a slow transfer is
        // already among those EndAll shuts.
        OpenConnections::Scope::Seen(SSL_get_fd(request.ssl));
        // The library cuts any answer to the ranges it parsed, whatever its status; this server
        // answers ranges itself (If-Range, 416), so the parsed ones are taken away. The request
        // is the library's own mutable object, handed over as const.
        const_cast<httplib::Request&>(request).ranges.clear();
        // Watches the library's own descriptor and not the duplicate, because Drop has to replace
        // the one the library goes on using.
        ClientWatch watch(SSL_get_fd(request.ssl), StopEvent);
        DeliveryLimits limits{Options.StallCap, Options.EndlessCap};
        std::optional<FaultRule> fault = Faults.Take(request.path);
        std::string note = fault ? " (fault: " + std::string(FaultKindName(fault->Kind)) + ")" : "";
        if (fault && !RunBeforeAnswer(*fault, watch, limits)) {
            Print(request.method + " " + request.path + " -> no answer" + note);
            // The connection has been dropped by now, so this status does not reach the client.
            response.status = 500;
            return;
        }
        // Added before the answer is delivered, so faulted answers carry them too. The library's
        // header map allows repeats: a name given twice is sent twice.
        for (const auto& [name, value] : Options.ExtraHeaders) response.headers.emplace(name, value);
        Answer answer = Route(request, RangeToAnswer(request, fault));
        for (const auto& [name, value] : answer.Headers) response.set_header(name, value);
        const std::string path = request.path;
        // Body providers run after this function returns, so the counter holds its own copy of the
        // path; State outlives the workers.
        Deliver(request, response, std::move(answer), fault, watch, limits,
                [this, path](std::uint64_t bytes) { CountSent(path, bytes); });
        // Only answers set as a whole have a body here. Those sent by a provider leave it empty
        // and count their pieces as they go, so no byte is counted twice. A HEAD answer sends no
        // body.
        if (!response.body.empty() && request.method != "HEAD") CountSent(path, response.body.size());
        Print(request.method + " " + request.path + " -> " + std::to_string(response.status) + note);
    }
};

DevServer::DevServer(DevServerOptions options) : _state(std::make_unique<State>(std::move(options))) {
    State& state = *_state;
    ::signal(SIGPIPE, SIG_IGN);
    // Written before the port is bound, so a client that can connect finds the PEM already in
    // place.
    if (!state.Options.TrustPemPath.empty())
        WriteTrustPem(state.Options.TrustPemPath, state.Identity.TrustPem);

    // Stop's write makes it readable, and since ClientWatch only polls and does not read it, it
    // stays so for later waits too.
    state.StopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state.StopEvent < 0) throw DevServerError("cannot make the stop event");
    state.Server =
        std::make_unique<httplib::SSLServer>(state.Identity.Certificate.get(), state.Identity.Key.get());
    if (!state.Server->is_valid()) throw DevServerError("cannot set up TLS with the server's identity");
    if (state.Options.LegacyTlsOnly) LimitToLegacyTls(state.Server->ssl_context());
    state.Server->set_tcp_nodelay(true);
    // Replaces the library's default socket options; it has to come before the bind, when they are
    // applied.
    state.Server->set_socket_options(ExclusiveSocketOptions);
    // Connections are kept for the client's next request (one TLS handshake per launch); an idle
    // one holds its worker for KeepAliveSeconds at most, and Stop ends it at once.
    state.Server->set_keep_alive_max_count(RequestsPerConnection);
    state.Server->set_keep_alive_timeout(KeepAliveSeconds);
    // The library calls this when it starts listening, and owns and deletes the pool.
    state.Server->new_task_queue = [&state] { return new ConnectionPool(state.Connections); };
    auto handler = [&state](const httplib::Request& request, httplib::Response& response) {
        state.Handle(request, response);
    };
    // One pattern takes all paths, and Route does the choosing. The library sends HEAD requests to
    // the Get handler.
    state.Server->Get(".*", handler);
    state.Server->Post(".*", handler);

    const std::string& address = state.Options.Address;
    if (state.Options.Port == 0) {
        state.Port = state.Server->bind_to_any_port(address);
    } else if (state.Server->bind_to_port(address, state.Options.Port)) {
        state.Port = state.Options.Port;
    }
    // Covers both ways to fail: bind_to_any_port returns -1, and a failed bind_to_port leaves Port
    // at 0.
    if (state.Port <= 0) {
        const std::string where = address + ":" + std::to_string(state.Options.Port);
        if (PortInUse(address, state.Options.Port))
            throw PortInUseError("cannot listen on " + where + ": the port is already in use");
        throw DevServerError("cannot listen on " + where);
    }
    // The thread is started last, so an earlier throw leaves none to join, and ~State closes the
    // stop event.
    state.Listener = std::thread([&state] {
        state.Server->listen_after_bind();
        // Set under the lock, so the notice cannot fall between Stop's look at ListenerDone and
        // its wait.
        std::lock_guard lock(state.Mutex);
        state.ListenerDone = true;
        state.ListenerEnded.notify_all();
    });
}

DevServer::~DevServer() { Stop(); }

void DevServer::Stop() {
    // Stopped is not guarded by the mutex, so calls to Stop must not overlap.
    State& state = *_state;
    if (state.Stopped) return;
    state.Stopped = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(state.StopEvent, &one, sizeof one);
    // Needed besides the event: an idle worker is blocked in the library's read, not in
    // ClientWatch::Wait, and would stay there until the keep-alive time ran out.
    state.Connections.EndAll();
    // The library honours stop() only once its accept loop runs, which may not have begun yet.
    std::unique_lock lock(state.Mutex);
    while (!state.ListenerDone) {
        // Released around stop() so that workers can finish their records and the listener can set
        // ListenerDone.
        lock.unlock();
        state.Server->stop();
        lock.lock();
        state.ListenerEnded.wait_for(lock, StopRetryInterval, [&state] { return state.ListenerDone; });
    }
    lock.unlock();
    // The listener returns after the library has shut the pool down, so no worker uses State
    // beyond this point.
    state.Listener.join();
}

int DevServer::Port() const noexcept { return _state->Port; }

std::string DevServer::BaseUrl() const {
    return "https://" + _state->Options.Address + ":" + std::to_string(_state->Port);
}

const std::string& DevServer::TrustPem() const noexcept { return _state->Identity.TrustPem; }

void DevServer::SetFaults(std::vector<FaultRule> rules) { _state->Faults.Reset(std::move(rules)); }

std::vector<VersionRequest> DevServer::VersionRequests() const {
    std::lock_guard lock(_state->Mutex);
    // A copy made under the lock, which the caller may read while the server goes on recording.
    return {_state->VersionRequests.begin(), _state->VersionRequests.end()};
}

std::vector<TrackReport> DevServer::Reports() const {
    std::lock_guard lock(_state->Mutex);
    return {_state->Reports.begin(), _state->Reports.end()};
}

std::vector<TrackReport> DevServer::OutcomeReports() const {
    std::lock_guard lock(_state->Mutex);
    return {_state->OutcomeReports.begin(), _state->OutcomeReports.end()};
}

std::uint64_t DevServer::BytesSent(std::string_view path) const {
    std::lock_guard lock(_state->Mutex);
    auto found = _state->Sent.find(path);
    // A path nothing was sent for gives 0, and looking it up adds no entry.
    return found == _state->Sent.end() ? 0 : found->second;
}

std::size_t DevServer::ConnectionsAccepted() const noexcept { return _state->Connections.AcceptedCount(); }

std::size_t DevServer::RequestCount(std::string_view path) const {
    std::lock_guard lock(_state->Mutex);
    // With "/assemblies/a" asked twice and "/assemblies/b" once, "/assemblies/" gives 3. Without
    // the final slash the path has to match exactly.
    if (path.ends_with('/')) {
        std::size_t count = 0;
        for (const auto& [requested, times] : _state->Counts)
            if (std::string_view(requested).starts_with(path)) count += times;
        return count;
    }
    auto found = _state->Counts.find(path);
    return found == _state->Counts.end() ? 0 : found->second;
}

}  // namespace tools::devserver
