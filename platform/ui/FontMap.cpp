/*
 * Turns font names into a font file and a face number. Load parses a JSON object and passes each
 * member through ReadEntry, which checks it and makes its path usable, then on to Register, so
 * both ways of adding entries share one map. Resolve searches that map first and asks the fallback
 * only for names the map lacks.
 */
#include "platform/ui/FontMap.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/ui/UiError.h"

namespace platform::ui {

namespace {

FontFile ReadEntry(const std::string& name, const nlohmann::json& value, const std::string& origin,
                   const std::filesystem::path& baseFolder) {
    FontFile entry;
    if (value.is_string()) {
        entry.File = value.get<std::string>();
    } else if (value.is_object() && value.contains("file") && value["file"].is_string()) {
        entry.File = value["file"].get<std::string>();
        if (value.contains("face")) {
            if (!value["face"].is_number_integer() || value["face"].get<int>() < 0)
                throw UiError("font map " + origin + ": font '" + name + "' has a face that is no index");
            entry.Face = value["face"].get<int>();
        }
    } else {
        throw UiError("font map " + origin + ": font '" + name +
                      "' needs a file path or {\"file\": ..., \"face\": ...}");
    }
    // With base folder /app/fonts, "a.ttf" becomes /app/fonts/a.ttf, while an absolute path is
    // kept as written.
    if (entry.File.is_relative()) entry.File = baseFolder / entry.File;
    return entry;
}

}  // namespace

void FontMap::Register(const std::string& name, FontFile file) {
    _entries.insert_or_assign(name, std::move(file));
}

void FontMap::Load(std::string_view json, const std::string& origin,
                   const std::filesystem::path& baseFolder) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::parse_error& error) {
        throw UiError("font map " + origin + " is not valid JSON: " + error.what());
    }
    if (!document.is_object()) throw UiError("font map " + origin + " must be a JSON object of font names");
    // Entries are registered as they are read, so when one throws, those before it stay in the
    // map.
    for (const auto& [name, value] : document.items())
        Register(name, ReadEntry(name, value, origin, baseFolder));
}

FontFile FontMap::Resolve(const std::string& name) const {
    std::error_code error;
    if (const auto found = _entries.find(name); found != _entries.end()) {
        // The error_code overload reports a failed lookup as false instead of throwing, so a
        // missing file, an unreadable path and a directory all end in the same UiError.
        if (!std::filesystem::is_regular_file(found->second.File, error)) {
            throw UiError("font '" + name + "' maps to '" + found->second.File.string() +
                          "', which does not exist (is the font package installed?)");
        }
        return found->second;
    }
    if (_fallback) {
        // A fallback file is always face 0, and its path is returned without the disk check above.
        if (auto file = _fallback(name)) return FontFile{*file, 0};
    }
    throw UiError("font '" + name + "' is not in the font map and no resource of that name exists");
}

}  // namespace platform::ui
