// ClickHouseServer: Debian's clickhouse-server as a child process for one test, on loopback
// only, with its data, configuration and logs in a work folder, and the tables of
// deploy/clickhouse/health.sql made through clickhouse-client as the file says.
//
// Available() installs the packages through the project's own script (./run install) when they
// are missing and says why when that is not possible. The constructor returns once the server
// answers over HTTP (a bounded wait) and throws std::runtime_error with its log otherwise,
// leaving nothing running; the destructor stops it (bounded, then killed).
//
// Main thread of the test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace health_fixture {

class ClickHouseServer {
public:
    // Empty when the server can run here; else why not.
    static std::string Available();

    explicit ClickHouseServer(const std::filesystem::path& workFolder);
    ~ClickHouseServer();
    ClickHouseServer(const ClickHouseServer&) = delete;
    ClickHouseServer& operator=(const ClickHouseServer&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string HttpUrl() const;
    // Feeds the sink's log to the reports table with clickhouse-client, as the DDL file says.
    void InsertLog(const std::filesystem::path& log) const;

private:
    void RunClient(const std::string& query, const std::filesystem::path& input) const;

    std::filesystem::path _folder;
    int _httpPort = 0;
    int _tcpPort = 0;
    pid_t _pid = -1;
};

}  // namespace health_fixture
