#include "tools/launcher-devserver/DevServer.h"

#include <openssl/ssl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/launcher-devserver/ContentFolder.h"
#include "tools/launcher-devserver/FaultDelivery.h"
#include "tools/launcher-devserver/ListenSocket.h"
#include "tools/launcher-devserver/ServerIdentity.h"

namespace tools::devserver {

namespace {

constexpr std::size_t WorkerCount = 16;
constexpr auto StopRetryInterval = std::chrono::milliseconds(5);
// A long-running server keeps the latest records only.
constexpr std::size_t KeptRecords = 10'000;

template <typename Record>
void Keep(std::deque<Record>& records, Record record) {
    records.push_back(std::move(record));
    if (records.size() > KeptRecords) records.pop_front();
}

std::string FieldsAsJson(const Fields& fields) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, value] : fields) object[name] = value;
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return std::move(content).str();
}

void WriteTrustPem(const std::filesystem::path& path, const std::string& pem) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << pem;
        file.close();
        if (!file) throw DevServerError("cannot write the trusted certificate to " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw DevServerError("cannot write the trusted certificate to " + path.string() + ": " +
                             error.message());
}

ServerIdentity IdentityFor(const DevServerOptions& options) {
    if (options.CertificatePath.empty() && options.KeyPath.empty()) {
        if (options.Address == LoopbackAddress) return MakeLocalIdentity();
        return MakeIdentityFor("localhost", "DNS:localhost,IP:127.0.0.1,IP:" + options.Address);
    }
    if (options.CertificatePath.empty() || options.KeyPath.empty()) {
        throw DevServerError("a certificate and its key are given together, or neither");
    }
    return LoadIdentity(options.CertificatePath, options.KeyPath);
}

void LimitToLegacyTls(SSL_CTX* context) {
    SSL_CTX_set_security_level(context, 0);
    if (SSL_CTX_set_min_proto_version(context, TLS1_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION) != 1)
        throw DevServerError("cannot limit the server to TLS 1.0 and 1.1");
}

}  // namespace

struct DevServer::State {
    DevServerOptions Options;
    ServerIdentity Identity;
    ContentFolder Content;
    std::filesystem::path VersionAnswer;
    FaultPlan Faults;
    int StopEvent = -1;
    std::unique_ptr<httplib::SSLServer> Server;
    int Port = 0;
    std::thread Listener;
    bool Stopped = false;
    bool ListenerDone = false;
    std::condition_variable ListenerEnded;

    mutable std::mutex Mutex;
    std::deque<VersionRequest> VersionRequests;
    std::deque<TrackReport> Reports;
    // Output has its own lock, so that a callback may read the records.
    std::mutex OutputMutex;
    std::map<std::string, std::size_t, std::less<>> Counts;

    explicit State(DevServerOptions options)
        : Options(Checked(std::move(options))),
          Identity(IdentityFor(Options)),
          Content(Options.ContentFolder.empty() ? Options.ReleaseFolder / "content" : Options.ContentFolder),
          VersionAnswer(Options.VersionAnswerPath.empty() ? Options.ReleaseFolder / "version.json"
                                                          : Options.VersionAnswerPath),
          Faults(Options.Faults) {}
    static DevServerOptions Checked(DevServerOptions options) {
        CheckListenAddress(options.Address);
        return options;
    }
    ~State() {
        if (StopEvent >= 0) ::close(StopEvent);
    }

    void Print(const std::string& line) {
        if (!Options.Output) return;
        std::lock_guard lock(OutputMutex);
        Options.Output(line);
    }

    void Count(const std::string& path) {
        std::lock_guard lock(Mutex);
        ++Counts[path];
    }

    Answer AnswerVersion(const httplib::Request& request) {
        VersionRequest record{request.get_header_value("Content-Type"), request.body,
                              DecodeFields(request.body)};
        Print("[getVersion] " + FieldsAsJson(record.Form));
        {
            std::lock_guard lock(Mutex);
            Keep(VersionRequests, std::move(record));
        }
        auto answer = ReadFile(VersionAnswer);
        if (!answer)
            return Answer{500, "text/plain", "no version answer at " + VersionAnswer.string() + "\n"};
        return Answer{200, "application/json", std::move(*answer)};
    }

    Answer AnswerTrack(const httplib::Request& request) {
        TrackReport report{request.target, DecodeFields(QueryOf(request.target))};
        Print("[track] " + FieldsAsJson(report.Query));
        {
            std::lock_guard lock(Mutex);
            Keep(Reports, std::move(report));
        }
        return Answer{200, "text/plain", ""};
    }

    Answer AnswerContent(const httplib::Request& request) {
        auto file = Content.Resolve(request.path);
        std::optional<std::string> bytes = file ? ReadFile(*file) : std::nullopt;
        if (!bytes) return Answer{404, "text/plain", "not found: " + request.path + "\n"};
        return Answer{200, "application/octet-stream", std::move(*bytes)};
    }

    Answer Route(const httplib::Request& request) {
        bool post = request.method == "POST";
        if (request.path == VersionPath) {
            return post ? AnswerVersion(request) : Answer{405, "text/plain", "use POST\n"};
        }
        if (post) return Answer{404, "text/plain", "not found: " + request.path + "\n"};
        if (request.path == TrackPath) return AnswerTrack(request);
        return AnswerContent(request);
    }

    void Handle(const httplib::Request& request, httplib::Response& response) {
        Count(request.path);
        ClientWatch watch(SSL_get_fd(request.ssl), StopEvent);
        DeliveryLimits limits{Options.StallCap, Options.EndlessCap};
        std::optional<FaultRule> fault = Faults.Take(request.path);
        std::string note = fault ? " (fault: " + std::string(FaultKindName(fault->Kind)) + ")" : "";
        if (fault && !RunBeforeAnswer(*fault, watch, limits)) {
            Print(request.method + " " + request.path + " -> no answer" + note);
            response.status = 500;
            return;
        }
        for (const auto& [name, value] : Options.ExtraHeaders) response.headers.emplace(name, value);
        Deliver(request, response, Route(request), fault, watch, limits);
        Print(request.method + " " + request.path + " -> " + std::to_string(response.status) + note);
    }
};

DevServer::DevServer(DevServerOptions options) : _state(std::make_unique<State>(std::move(options))) {
    State& state = *_state;
    ::signal(SIGPIPE, SIG_IGN);
    if (!state.Options.TrustPemPath.empty())
        WriteTrustPem(state.Options.TrustPemPath, state.Identity.TrustPem);

    state.StopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state.StopEvent < 0) throw DevServerError("cannot make the stop event");
    state.Server =
        std::make_unique<httplib::SSLServer>(state.Identity.Certificate.get(), state.Identity.Key.get());
    if (!state.Server->is_valid()) throw DevServerError("cannot set up TLS with the server's identity");
    if (state.Options.LegacyTlsOnly) LimitToLegacyTls(state.Server->ssl_context());
    state.Server->set_tcp_nodelay(true);
    state.Server->set_socket_options(ExclusiveSocketOptions);
    // One request per connection: an idle kept-alive connection would hold a worker, and Stop,
    // until the library's keep-alive timeout.
    state.Server->set_keep_alive_max_count(1);
    state.Server->new_task_queue = [] { return new httplib::ThreadPool(WorkerCount); };
    auto handler = [&state](const httplib::Request& request, httplib::Response& response) {
        state.Handle(request, response);
    };
    state.Server->Get(".*", handler);
    state.Server->Post(".*", handler);

    const std::string& address = state.Options.Address;
    if (state.Options.Port == 0) {
        state.Port = state.Server->bind_to_any_port(address);
    } else if (state.Server->bind_to_port(address, state.Options.Port)) {
        state.Port = state.Options.Port;
    }
    if (state.Port <= 0) {
        const std::string where = address + ":" + std::to_string(state.Options.Port);
        if (PortInUse(address, state.Options.Port))
            throw PortInUseError("cannot listen on " + where + ": the port is already in use");
        throw DevServerError("cannot listen on " + where);
    }
    state.Listener = std::thread([&state] {
        state.Server->listen_after_bind();
        std::lock_guard lock(state.Mutex);
        state.ListenerDone = true;
        state.ListenerEnded.notify_all();
    });
}

DevServer::~DevServer() { Stop(); }

void DevServer::Stop() {
    State& state = *_state;
    if (state.Stopped) return;
    state.Stopped = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(state.StopEvent, &one, sizeof one);
    // The library honours stop() only once its accept loop runs, which may not have begun yet.
    std::unique_lock lock(state.Mutex);
    while (!state.ListenerDone) {
        lock.unlock();
        state.Server->stop();
        lock.lock();
        state.ListenerEnded.wait_for(lock, StopRetryInterval, [&state] { return state.ListenerDone; });
    }
    lock.unlock();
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
    return {_state->VersionRequests.begin(), _state->VersionRequests.end()};
}

std::vector<TrackReport> DevServer::Reports() const {
    std::lock_guard lock(_state->Mutex);
    return {_state->Reports.begin(), _state->Reports.end()};
}

std::size_t DevServer::RequestCount(std::string_view path) const {
    std::lock_guard lock(_state->Mutex);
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
