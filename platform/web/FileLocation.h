// FileLocation: the file:// location of a local path, as WebClient's requests take it.
//
// The path is percent-encoded, so a space, "#", "?" or "%" in a folder name stays part of the path
// instead of starting a fragment or a query: "/data/my game#2/metadata.bytes" becomes
// "file:///data/my%20game%232/metadata.bytes". Only locations inside WebSettings::DataFolder
// are fetched. Pure; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace platform::web {

// On success returns the location; on failure (a path that no location can hold) throws
// WebRequestException (ConnectionError).
std::string FileLocation(const std::filesystem::path& path);

}  // namespace platform::web
