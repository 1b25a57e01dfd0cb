// FontMap: which font file draws a font name.
//
// Panels name fonts ("SourceHanSansCN-Min"); the map turns a name into a font file and the face
// inside it (a collection such as a .ttc holds several faces). Entries come from Register or
// from a font-map document, a JSON object of our own:
//
//     { "SourceHanSansCN-Min": { "file": "/usr/share/fonts/.../NotoSansCJK-Regular.ttc", "face": 2 },
//       "Plain": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" }
//
// A member is either a path or an object with "file" (required) and "face" (default 0). A
// relative file is taken relative to the folder given to Load. A name that the map lacks may
// still resolve through the fallback given to SetFallback (the toolkit looks for a resource of
// that name). Resolve checks that the file exists, so a missing font shows as a clear error at
// the first text drawn with it rather than as empty text.
//
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

struct FontFile {
    std::filesystem::path File;
    int Face = 0;
};

class FontMap {
public:
    using Fallback = std::function<std::optional<std::filesystem::path>(const std::string& name)>;

    // Adds or replaces the entry for `name`.
    void Register(const std::string& name, FontFile file);
    // Adds the entries of a font-map document; throws UiError naming `origin` when it is malformed.
    void Load(std::string_view json, const std::string& origin, const std::filesystem::path& baseFolder);
    void SetFallback(Fallback fallback) { _fallback = std::move(fallback); }

    bool Contains(const std::string& name) const { return _entries.contains(name); }
    // The file behind `name`. Throws UiError when the name is unknown or its file is missing.
    FontFile Resolve(const std::string& name) const;

private:
    std::map<std::string, FontFile> _entries;
    Fallback _fallback;
};

}  // namespace platform::ui
