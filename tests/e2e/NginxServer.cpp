/*
 * Runs a real nginx as a child process on a free loopback port and reads its log files back for
 * the tests. The constructor writes a fresh certificate and key, then tries up to three times to
 * pick a port, have the deploy/nginx/configure script write the configuration, spawn nginx and
 * wait for its first answer. The state shared by these steps is the port and the process id, where
 * an id of 0 means that there is no child to stop. Before reading a log, callers use Probe, which
 * returns once its own request has been logged. Stopping ends the master and its worker together.
 */
#include "tests/e2e/NginxServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/devserver/BlockingFetch.h"
#include "tests/e2e/PlayerProcess.h"
#include "tools/launcher-devserver/ServerIdentity.h"

// POSIX leaves this declaration to the program; Spawn passes it on so that nginx inherits the
// tests' environment.
extern char** environ;

namespace e2e_support {

namespace {

using namespace std::chrono_literals;

// StopBound limits the configure script as well as the wait for nginx to end.
constexpr auto StartBound = 20s;
constexpr auto StopBound = 10s;
constexpr auto ProbeBound = 10s;
constexpr int PortAttempts = 3;

struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};

// Write is a callable that returns 1 on success, as OpenSSL's PEM writers do. The data pointer
// leads into the BIO's own memory, so the text is copied into the string before the BIO is freed.
template <typename Write>
std::string ToPem(Write write) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) throw std::runtime_error("cannot write a PEM for nginx");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// The flush comes before the check because a full disk may show only when the buffer is written
// out. By default only the owner may read the file, which matters for key.pem.
void WriteText(const std::filesystem::path& path, const std::string& text,
               std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_write) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
    std::filesystem::permissions(path, perms);
}

// A missing file gives empty text, so the error messages below can quote a log that nginx has not
// created yet.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A port nothing listens on right now. nginx binds it a moment later; should another process
// take it in between, nginx fails to start and the next attempt takes another.
int FreePort() {
    // The address has port 0, which lets the kernel choose; getsockname then reads the choice back
    // in network byte order, hence ntohs. The chain of && stops at the first call that fails.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool bound = socket >= 0 &&
                       ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (socket >= 0) ::close(socket);
    if (!bound) throw std::runtime_error("no free port on 127.0.0.1: " + std::string(std::strerror(errno)));
    return ntohs(address.sin_port);
}

// Run as root, nginx hands requests to workers of an unprivileged user, who could not read a
// private temporary folder; they stay the current user.
std::vector<std::string> UserOption() {
    // For any other user the list is empty and configure gets no --user option.
    if (::geteuid() != 0) return {};
    const passwd* user = ::getpwuid(::geteuid());
    return user == nullptr ? std::vector<std::string>{} : std::vector<std::string>{"--user", user->pw_name};
}

// Owns the two posix_spawn objects for the length of one Spawn call. It cannot be copied, as two
// owners would destroy them twice. File actions run in the order they were added: standard output
// is opened first, then standard error is duplicated from it.
class SpawnSetup {
public:
    explicit SpawnSetup(const std::filesystem::path& outputFile) {
        posix_spawn_file_actions_init(&_actions);
        posix_spawn_file_actions_addopen(&_actions, STDOUT_FILENO, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&_actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_init(&_attributes);
        // Its own process group, so that the master and its worker can be stopped together.
        posix_spawnattr_setflags(&_attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid, which is why Stop can signal
        // -_pid.
        posix_spawnattr_setpgroup(&_attributes, 0);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&_actions);
        posix_spawnattr_destroy(&_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    const posix_spawn_file_actions_t* Actions() const noexcept { return &_actions; }
    const posix_spawnattr_t* Attributes() const noexcept { return &_attributes; }

private:
    posix_spawn_file_actions_t _actions;
    posix_spawnattr_t _attributes;
};

// Whether the child has ended; reaps it when it has.
bool HasEnded(pid_t pid) {
    // With WNOHANG, waitpid returns 0 while the child runs. Once this function has returned true
    // the pid is released and may be given to another process, so the caller must not use it
    // again.
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// The argv entries point into the strings of arguments and end with a null pointer. posix_spawn
// does not search PATH, so the first argument must be a path to the program.
pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const SpawnSetup setup(outputFile);
    pid_t pid = 0;
    const int failure =
        ::posix_spawn(&pid, argv[0], setup.Actions(), setup.Attributes(), argv.data(), environ);
    // posix_spawn returns the error number instead of setting errno, so strerror gets the result
    // itself.
    if (failure != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failure));
    return pid;
}

}  // namespace

// Returns only when nginx answers. The identity is made once and reused by each attempt; the port
// and the configuration are new each time.
NginxServer::NginxServer(const std::filesystem::path& workFolder, const std::filesystem::path& releaseFolder,
                         ServedFolder kind)
    : _folder(std::filesystem::absolute(workFolder)),
      _releaseFolder(std::filesystem::absolute(releaseFolder)),
      _kind(kind) {
    std::filesystem::create_directories(_folder / "temp");
    const auto identity = tools::devserver::MakeLocalIdentity();
    WriteText(_folder / "cert.pem",
              ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, identity.Certificate.get()); }));
    WriteText(_folder / "key.pem", ToPem([&](BIO* bio) {
                  return PEM_write_bio_PrivateKey(bio, identity.Key.get(), nullptr, nullptr, 0, nullptr,
                                                  nullptr);
              }));
    _trustPem = identity.TrustPem;
    WriteText(TrustFile(), _trustPem);
    for (int attempt = 1;; ++attempt) {
        try {
            Start();
            return;
        } catch (const std::exception&) {
            // Needed before the rethrow, because a constructor that throws gets no destructor call
            // and a started nginx would keep running. It does nothing if the attempt failed before
            // the spawn.
            Stop();
            if (attempt == PortAttempts) throw;
        }
    }
}

NginxServer::~NginxServer() { Stop(); }

std::string NginxServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(_port); }

void NginxServer::Configure() const {
    const std::string cert = (_folder / "cert.pem").string();
    const std::string key = (_folder / "key.pem").string();
    const std::string listen = "127.0.0.1:" + std::to_string(_port);
    // A single worker writes the access log in the order it finishes requests, which Probe depends
    // on when it takes its own entry as proof that earlier ones are there.
    std::vector<std::string> arguments = {NginxConfigure,
                                          _kind == ServedFolder::Deploy ? "--deploy" : "--release",
                                          _releaseFolder.string(),
                                          "--cert",
                                          cert,
                                          "--key",
                                          key,
                                          "--prefix",
                                          _folder.string(),
                                          "--listen",
                                          listen,
                                          "--workers",
                                          "1"};
    for (std::string& option : UserOption()) arguments.push_back(std::move(option));
    const PlayerRun run = RunProgram("/bin/bash", arguments, _folder / "configure.out", StopBound);
    if (run.ExitStatus != 0)
        throw std::runtime_error("deploy/nginx/configure failed:\n" + ReadText(_folder / "configure.out"));
}

void NginxServer::Start() {
    if (::access(NginxProgram, X_OK) != 0)
        throw std::runtime_error(std::string(NginxProgram) + " is missing: install nginx (./run build)");
    // The port comes first because configure writes it into nginx.conf as the listen address.
    _port = FreePort();
    Configure();
    const std::string prefix = _folder.string() + "/";
    // "daemon off;" keeps the master in the foreground, so _pid is the master itself. As a daemon,
    // nginx would fork and let the spawned process exit, which would look like a failed start.
    _pid = Spawn({NginxProgram, "-p", prefix, "-c", (_folder / "nginx.conf").string(), "-e",
                  (_folder / "error.log").string(), "-g", "daemon off;"},
                 _folder / "nginx.out");
    WaitUntilServing();
}

void NginxServer::WaitUntilServing() {
    const auto deadline = std::chrono::steady_clock::now() + StartBound;
    while (std::chrono::steady_clock::now() < deadline) {
        // HasEnded has already reaped the child here, so _pid is cleared before the throw; Stop
        // would otherwise signal a pid that is no longer ours.
        if (HasEnded(_pid)) {
            _pid = 0;
            throw std::runtime_error("nginx ended at its start:\n" + ReadText(_folder / "nginx.out") +
                                     ReadText(_folder / "error.log"));
        }
        // Any HTTP status will do, as only the transfer has to succeed. The request trusts only
        // this server's authority, so another process on the same port would not pass for nginx.
        const auto answer = devserver_test::Fetch(BaseUrl() + "/", {TrustFile(), std::nullopt, 2000});
        if (answer.Code == CURLE_OK) return;
        std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("nginx did not answer within " + std::to_string(StartBound.count()) + " s:\n" +
                             ReadText(_folder / "error.log"));
}

void NginxServer::Stop() noexcept {
    // Makes a second call harmless and also keeps kill from getting pid 0, which would signal the
    // tests' own process group.
    if (_pid == 0) return;
    ::kill(_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + StopBound;
    bool ended = false;
    while (!(ended = HasEnded(_pid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // The negative pid reaches the whole group: a master killed with SIGKILL cannot stop its
    // worker any more. The blocking waitpid then reaps the master.
    if (!ended) {
        ::kill(-_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    _pid = 0;
}

// Reads the whole log anew on each call. With exceptions off, a line that nginx has only half
// written parses to a discarded value, which is not an object, and is skipped; a later call finds
// it complete.
std::vector<NginxAccess> NginxServer::Accesses() const {
    std::ifstream log(_folder / "access.log");
    std::vector<NginxAccess> accesses;
    for (std::string line; std::getline(log, line);) {
        const auto logged = nlohmann::json::parse(line, nullptr, false);
        if (!logged.is_object()) continue;
        accesses.push_back({logged.value("method", ""), logged.value("uri", ""), logged.value("status", 0),
                            logged.value("bytes", std::size_t{0})});
    }
    return accesses;
}

// nginx logs a request after answering it, so an answer in hand does not mean that its entry is
// written. This sends one more request and waits for that entry to appear.
void NginxServer::Probe() const {
    // The counter is shared by all servers in the process, so each probe has its own path
    // (/.probe-1, /.probe-2) and an old entry cannot be taken for the new one.
    static std::atomic<int> probes{0};
    const std::string path = "/.probe-" + std::to_string(++probes);
    const auto answer = devserver_test::Fetch(BaseUrl() + path, {TrustFile(), std::nullopt, 5000});
    if (answer.Code != CURLE_OK) throw std::runtime_error("nginx did not answer the probe " + path);
    const auto deadline = std::chrono::steady_clock::now() + ProbeBound;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const NginxAccess& access : Accesses())
            if (access.Path == path) return;
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("nginx did not log the probe " + path);
}

}  // namespace e2e_support
