#include "platform/engine/Log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <typeinfo>

#include "platform/engine/FileSystem.h"

namespace platform::engine {

std::string_view ToString(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Exception:
            return "exception";
    }
    return "unknown";
}

namespace {

std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

std::string CallerStack() {
    void* frames[48];
    const int count = backtrace(frames, 48);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    std::string stack;
    // Skip this function and the log's own frames.
    for (int i = 3; symbols && i < count; ++i) {
        stack += "\n  at ";
        stack += symbols.get()[i];
    }
    return stack;
}

}  // namespace

std::string ConsoleSink::FormatLine(const LogEntry& entry) {
    std::string line{ToString(entry.Level)};
    line += ' ';
    for (char c : entry.Text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\\')
            line += "\\\\";
        else if (c != '\r')
            line += c;
    }
    return line;
}

void ConsoleSink::Write(const LogEntry& entry) {
    const std::string line = FormatLine(entry) + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

FileSink::FileSink(FileSystem& files, const std::filesystem::path& path, std::string_view startMarker) {
    if (path.has_parent_path()) files.CreateDirectories(path.parent_path());
    _file = files.OpenAppendOnly(path);
    if (!startMarker.empty())
        Append(FormatTime(std::chrono::system_clock::now()) + " ---- " + std::string(startMarker) + '\n');
}

void FileSink::Write(const LogEntry& entry) {
    Append(FormatTime(std::chrono::system_clock::now()) + ' ' + ConsoleSink::FormatLine(entry) + '\n');
}

void FileSink::Append(const std::string& line) noexcept {
    if (!_file) return;
    try {
        _file->Append({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    } catch (const std::exception&) {
        _file.reset();
    }
}

std::string FileSink::FormatTime(std::chrono::system_clock::time_point time) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    // 1500 ms after the epoch splits into second 1 and remainder 500, giving
    // 1970-01-01T00:00:01.500Z; the fraction is written over the terminator strftime left.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds % 1000));
    return text;
}

Log::Log() : _capture(std::make_shared<MemorySink>()) {
    _sinks.push_back(_capture);
    _stackTraces.fill(StackTraceMode::None);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(_mutex);
    _sinks.push_back(std::move(sink));
}

void Log::Write(LogLevel level, std::string_view text) {
    LogEntry entry{level, std::string(text)};
    // The mutex isn't recursive, so a sink must not write to this log from its own Write.
    std::lock_guard lock(_mutex);
    if (_stackTraces[static_cast<std::size_t>(level)] == StackTraceMode::Full) entry.Text += CallerStack();
    for (auto& sink : _sinks) sink->Write(entry);
}

void Log::Exception(std::exception_ptr failure) { Write(LogLevel::Exception, Describe(failure)); }

std::string Log::Describe(std::exception_ptr failure) {
    if (!failure) return "no failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // typeid of the caught reference names the thrown type, not the base:
        // std::runtime_error("x") gives "std::runtime_error: x".
        return Demangle(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        return "unknown failure";
    }
}

void Log::SetStackTrace(LogLevel level, StackTraceMode mode) {
    std::lock_guard lock(_mutex);
    _stackTraces[static_cast<std::size_t>(level)] = mode;
}

StackTraceMode Log::GetStackTrace(LogLevel level) const {
    std::lock_guard lock(_mutex);
    return _stackTraces[static_cast<std::size_t>(level)];
}

// Returns a copy made under the lock, so later entries don't disturb the caller's list.
std::vector<LogEntry> Log::Captured() const {
    std::lock_guard lock(_mutex);
    return _capture->Entries();
}

void Log::ClearCapture() {
    std::lock_guard lock(_mutex);
    _capture->Clear();
}

}  // namespace platform::engine
