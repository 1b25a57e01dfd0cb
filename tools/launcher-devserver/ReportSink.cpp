#include "tools/launcher-devserver/ReportSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

namespace tools::devserver {

namespace {

// nginx's $time_iso8601, in UTC.
std::string NowIso8601() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return text;
}

}  // namespace

ReportSink::ReportSink(const std::filesystem::path& path)
    : _fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644)) {
    if (_fd < 0)
        throw ReportSinkError("cannot append reports to " + path.string() + ": " + std::strerror(errno));
}

ReportSink::~ReportSink() { ::close(_fd); }

std::string ReportSink::Line(std::string_view time, std::string_view path, std::string_view query, int status,
                             std::string_view remote) {
    nlohmann::ordered_json line{{"time", time}, {"remote", remote}, {"status", status}};
    if (!path.empty()) line["path"] = path;
    line["query"] = query;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

bool ReportSink::Append(std::string_view path, std::string_view query, int status, std::string_view remote) {
    const std::string text = Line(NowIso8601(), path, query, status, remote);
    std::lock_guard lock(_mutex);
    ssize_t written;
    do {
        written = ::write(_fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(text.size());
}

}  // namespace tools::devserver
