/*
 * Keeps the values in a map that is filled once from the JSON file, when the object is built, and
 * written back only by Save(). Lookups and changes touch just the map, so changes not saved end
 * with the object.
 */
#include "platform/engine/Preferences.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"

namespace platform::engine {

Preferences::Preferences(FileSystem& files, std::filesystem::path folder, Log& log)
    : _files(files), _folder(std::move(folder)) {
    if (_folder.empty()) return;
    const auto path = _folder / FileName;
    if (!_files.Exists(path)) return;
    try {
        const auto bytes = _files.ReadAll(path);
        const auto json = nlohmann::json::parse(bytes.begin(), bytes.end());
        for (const auto& [key, value] : json.items()) _values[key] = value.get<std::string>();
    } catch (const std::exception& e) {
        // Entries read before the failure go too: {"a": "x", "b": 1} fails at b, which is no
        // string, and leaves no a.
        _values.clear();
        log.Warning("preferences not readable, starting empty: " + std::string(e.what()));
    }
}

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) const {
    const auto it = _values.find(key);
    return it == _values.end() ? defaultValue : it->second;
}

void Preferences::Save() {
    if (_folder.empty()) return;
    const std::string text = nlohmann::json(_values).dump(2);
    _files.CreateDirectories(_folder);
    _files.WriteAtomically(_folder / FileName,
                           {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace platform::engine
