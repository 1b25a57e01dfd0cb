/*
 * Runs a private ClickHouse server for tests, with its configuration, data and logs in one work
 * folder. Available installs the programs and reports why that failed, if it did. The constructor
 * picks ports, writes the configuration, starts the process, polls it over HTTP until it answers
 * and then loads the table definitions through the command-line client. InsertLog uses that same
 * client over the TCP port, and the destructor stops the process.
 */
#include "tests/health/ClickHouseServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/PlayerProcess.h"
#include "tools/launcher-pack/ClickHouseHealthStore.h"

namespace health_fixture {

namespace {

constexpr const char* ServerProgram = "/usr/sbin/clickhouse-server";
constexpr const char* ClientProgram = "/usr/bin/clickhouse-client";
constexpr auto StartBound = std::chrono::seconds(90);
constexpr auto StopBound = std::chrono::seconds(30);

// Binds to port 0, which the zeroed address holds, so that the kernel picks a free port;
// getsockname then reads the choice back, in network byte order.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("no free port on 127.0.0.1: " + std::string(std::strerror(errno)));
    return ntohs(address.sin_port);
}

// Gives an empty text when the file cannot be opened, so the start-up error can quote a log that
// the server had not created yet.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// The users file is named without a folder and is looked up beside config.xml, so both must be
// written to the same place. The fixed time zone keeps date results independent of the machine.
std::string Config(const std::filesystem::path& folder, int httpPort, int tcpPort) {
    const std::string root = folder.string();
    return "<?xml version=\"1.0\"?>\n<yandex>\n"
           "  <logger><level>warning</level><log>" +
           root + "/server.log</log><errorlog>" + root +
           "/server.err.log</errorlog></logger>\n"
           "  <listen_host>127.0.0.1</listen_host>\n"
           "  <http_port>" +
           std::to_string(httpPort) +
           "</http_port>\n"
           "  <tcp_port>" +
           std::to_string(tcpPort) +
           "</tcp_port>\n"
           "  <path>" +
           root + "/data/</path>\n  <tmp_path>" + root +
           "/tmp/</tmp_path>\n"
           "  <user_files_path>" +
           root +
           "/user_files/</user_files_path>\n"
           "  <format_schema_path>" +
           root +
           "/format_schemas/</format_schema_path>\n"
           "  <mark_cache_size>67108864</mark_cache_size>\n"
           "  <users_config>users.xml</users_config>\n"
           "  <default_profile>default</default_profile>\n  <default_database>default</default_database>\n"
           "  <timezone>UTC</timezone>\n</yandex>\n";
}

// The profile and quota named by the user must match the elements defined here, and the
// configuration's default_profile refers to the same profile.
constexpr const char* Users =
    "<?xml version=\"1.0\"?>\n<yandex>\n"
    "  <profiles><default><max_memory_usage>4000000000</max_memory_usage></default></profiles>\n"
    "  <users><default><password></password><networks><ip>127.0.0.1</ip></networks>"
    "<profile>default</profile><quota>default</quota></default></users>\n"
    "  <quotas><default></default></quotas>\n</yandex>\n";

}  // namespace

// An empty result means ready to use; any other text is the reason, with the installer's output
// attached line by line.
std::string ClickHouseServer::Available() {
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() / "health-clickhouse-install.log";
    auto run = e2e_support::RunProgram(LAUNCHER_SOURCE_DIR "/run",
                                       {"install", "clickhouse-server", "clickhouse-client"}, output,
                                       std::chrono::seconds(900));
    if (run.ExitStatus != 0) {
        std::string why = "clickhouse-server cannot be installed (./run install exited " +
                          std::to_string(run.ExitStatus) + "):";
        for (const std::string& line : run.Output) why += "\n  " + line;
        return why;
    }
    // A zero exit status alone is not enough: both programs must also be executable at the fixed
    // paths used later.
    for (const char* program : {ServerProgram, ClientProgram})
        if (::access(program, X_OK) != 0) return std::string(program) + " is not there after installing it";
    return "";
}

ClickHouseServer::ClickHouseServer(const std::filesystem::path& workFolder)
    : _folder(workFolder), _httpPort(FreePort()), _tcpPort(FreePort()) {
    std::filesystem::create_directories(_folder);
    Write(_folder / "config.xml", Config(_folder, _httpPort, _tcpPort));
    Write(_folder / "users.xml", Users);
    _pid = e2e_support::StartProgram(ServerProgram, {"--config-file=" + (_folder / "config.xml").string()},
                                     _folder / "console.log");
    game::packages::pack::ClickHouseHealthStore probe(HttpUrl());
    const auto deadline = std::chrono::steady_clock::now() + StartBound;
    for (;;) {
        try {
            probe.Query("SELECT 1");
            break;
        } catch (const std::exception&) {
            int status = 0;
            // Failed queries are expected while the server starts up. Checking for an exited child
            // ends the loop at once after a crash, instead of using up the 90 seconds.
            const bool ended = ::waitpid(_pid, &status, WNOHANG) == _pid;
            if (ended || std::chrono::steady_clock::now() > deadline) {
                // A constructor that throws gets no destructor call, so a server that is still
                // running is killed and reaped here. One that has ended was already reaped by the
                // waitpid above.
                if (!ended) {
                    ::kill(_pid, SIGKILL);
                    ::waitpid(_pid, &status, 0);
                }
                _pid = -1;
                throw std::runtime_error("clickhouse-server did not answer:\n" +
                                         ReadAll(_folder / "console.log") +
                                         ReadAll(_folder / "server.err.log"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    // With no query given, the client runs the statements in the file itself.
    RunClient("", LAUNCHER_SOURCE_DIR "/deploy/clickhouse/health.sql");
}

ClickHouseServer::~ClickHouseServer() {
    // A pid of 0 or -1 would make kill signal a whole group of processes instead of one child.
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + StopBound;
    int status = 0;
    // Zero means that the child is still running. After 30 seconds it is killed, and the blocking
    // wait then reaps it.
    while (::waitpid(_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string ClickHouseServer::HttpUrl() const {
    return "http://127.0.0.1:" + std::to_string(_httpPort) + "/";
}

void ClickHouseServer::InsertLog(const std::filesystem::path& log) const {
    RunClient("INSERT INTO reports FORMAT JSONEachRow", log);
}

// clickhouse-client reads its input from standard input, which the test's process helper does
// not feed; a shell does.
void ClickHouseServer::RunClient(const std::string& query, const std::filesystem::path& input) const {
    // Without a query the input is SQL with several statements. With one, the input is the data
    // for it, and JSON fields that the table lacks are skipped instead of failing the insert.
    std::string command =
        std::string(ClientProgram) + " --host 127.0.0.1 --port " + std::to_string(_tcpPort) +
        (query.empty() ? " --multiquery" : " --input_format_skip_unknown_fields=1 --query '" + query + "'") +
        " < '" + input.string() + "'";
    auto run = e2e_support::RunProgram("/bin/sh", {"-c", command}, _folder / "client.log",
                                       std::chrono::seconds(300));
    // The shell passes on the client's exit status, and it also fails by itself when the input
    // file cannot be opened, so both cases end here.
    if (run.ExitStatus != 0) {
        std::string output;
        for (const std::string& line : run.Output) output += line + "\n";
        throw std::runtime_error("clickhouse-client failed (" + std::to_string(run.ExitStatus) + "):\n" +
                                 output);
    }
}

}  // namespace health_fixture
