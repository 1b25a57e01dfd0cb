// Preferences: text values the app keeps under keys across launches.
//
// Stored as one JSON object in "preferences.json" in the sandbox folder. Set() changes the
// values in memory; Save() writes the file atomically (a crash while saving leaves the values of
// the last good save). A file that cannot be read as such an object (damaged from outside) is
// left in place and the preferences start empty, with a warning in the log.
//
// Main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/engine/FileSystem.h"

namespace platform::engine {

class Log;

class Preferences {
public:
    static constexpr const char* FileName = "preferences.json";

    // Loads the values stored in `folder`, or none. `folder` may be empty (the editor without a
    // sandbox): then nothing is loaded and Save() keeps the values in memory only.
    Preferences(FileSystem& files, std::filesystem::path folder, Log& log);

    // The text under `key`, or `defaultValue` when nothing is stored under it.
    std::string GetString(const std::string& key, const std::string& defaultValue) const;
    bool HasKey(const std::string& key) const { return _values.contains(key); }
    void SetString(const std::string& key, std::string value) { _values[key] = std::move(value); }
    void DeleteKey(const std::string& key) { _values.erase(key); }
    // On failure throws FileSystemError; the stored file keeps its previous values.
    void Save();

private:
    FileSystem& _files;
    std::filesystem::path _folder;
    std::map<std::string, std::string> _values;
};

}  // namespace platform::engine
