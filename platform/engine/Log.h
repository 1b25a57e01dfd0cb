// Log: the engine's local log.
//
// Four levels (info, warning, error, exception). Every entry goes to each sink: the console
// (standard output, one line per entry, see ConsoleSink), a log file in the sandbox folder, and
// an in-memory capture that tests read. A level can be set to carry stack traces: its entries
// then end with the caller's stack, one frame per line after the text.
//
// Thread safe: entries from any thread are written whole, in one order for all sinks.
#pragma once

#include <array>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::engine {

class AppendOnlyFile;
class FileSystem;

enum class LogLevel { Info, Warning, Error, Exception };
std::string_view ToString(LogLevel level) noexcept;

enum class StackTraceMode { None, Full };

struct LogEntry {
    LogLevel Level;
    std::string Text;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    // Called under the log's lock, one entry at a time.
    virtual void Write(const LogEntry& entry) = 0;
};

// Standard output, one line per entry: the level in lower case, a space, the text with each
// line break written as "\n" and each backslash as "\\", so an entry never spans two lines.
// Example: "warning [getVersion][0] Exception: Couldn't connect to server".
class ConsoleSink final : public LogSink {
public:
    void Write(const LogEntry& entry) override;
    static std::string FormatLine(const LogEntry& entry);
};

// Appends to a file through the file-system seam (FileSystem::OpenAppendOnly: never through a
// symbolic link, never waiting on a FIFO), created with its folder: each entry as one line in the
// console's format after the time it was written, in UTC to the millisecond
// ("2026-12-23T21:05:09.042Z info ..."). A sink opened with a start marker first writes that marker
// as a line of its own, after the time and "----": so the runs of one file (a launch and the
// launches after it) can be told apart. The constructor throws FileSystemError when the file
// cannot be opened as OpenAppendOnly demands; once open, an entry that fails to be written ends
// the file's part (the other sinks go on): a full disk never costs the launch.
class FileSink final : public LogSink {
public:
    // `files` must outlive the sink.
    FileSink(FileSystem& files, const std::filesystem::path& path, std::string_view startMarker = {});
    void Write(const LogEntry& entry) override;
    // "YYYY-MM-DDTHH:MM:SS.mmmZ" of a moment of the system clock.
    static std::string FormatTime(std::chrono::system_clock::time_point time);

private:
    void Append(const std::string& line) noexcept;

    std::unique_ptr<AppendOnlyFile> _file;
};

// Keeps every entry in memory for tests.
class MemorySink final : public LogSink {
public:
    void Write(const LogEntry& entry) override { _entries.push_back(entry); }
    const std::vector<LogEntry>& Entries() const noexcept { return _entries; }
    void Clear() noexcept { _entries.clear(); }

private:
    std::vector<LogEntry> _entries;
};

class Log {
public:
    Log();

    void AddSink(std::shared_ptr<LogSink> sink);
    void Write(LogLevel level, std::string_view text);
    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    // Writes the failure at exception level: its type name, ": " and its text.
    void Exception(std::exception_ptr failure);

    void SetStackTrace(LogLevel level, StackTraceMode mode);
    StackTraceMode GetStackTrace(LogLevel level) const;

    // The in-memory capture: every entry since the log was made or the capture was cleared.
    std::vector<LogEntry> Captured() const;
    void ClearCapture();

    // "<Type>: <what>" for a failure, the way the exception level writes it.
    static std::string Describe(std::exception_ptr failure);

private:
    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<LogSink>> _sinks;
    std::shared_ptr<MemorySink> _capture;
    std::array<StackTraceMode, 4> _stackTraces{};
};

}  // namespace platform::engine
