// ReportSink: the log a log sink appends its reports to, one JSON object per line, written as
// deploy/nginx's sink writes them (view/OutcomeReportFormat.h), so the same tools read either:
//   {"time":"2026-01-02T03:04:05+00:00","remote":"127.0.0.1","status":200,"query":"..."}
// for an error report, with "path":"/logstores/client/outcome" before "query" for an outcome
// report. The query is the request's as it arrived, still percent-encoded.
//
// The file is opened for appending (made when missing, never through a symbolic link), and each
// line goes out in one write, so lines of several servers appending to one log never interleave
// and a reader sees whole lines only, but for the last while it is written.
//
// Append may be called from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tools::devserver {

class ReportSinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReportSink {
public:
    // Throws ReportSinkError naming the path when the log cannot be opened for appending.
    explicit ReportSink(const std::filesystem::path& path);
    ~ReportSink();
    ReportSink(const ReportSink&) = delete;
    ReportSink& operator=(const ReportSink&) = delete;

    // `path` is empty for an error report, the outcome path for an outcome report. Returns false
    // when the line could not be written whole (the disk is full, say): the report is then lost
    // to the log, as it would be to nginx's.
    bool Append(std::string_view path, std::string_view query, int status, std::string_view remote);

    // The line Append writes (with its "\n"), for a report that arrived at `time`.
    static std::string Line(std::string_view time, std::string_view path, std::string_view query, int status,
                            std::string_view remote);

private:
    std::mutex _mutex;
    int _fd = -1;
};

}  // namespace tools::devserver
