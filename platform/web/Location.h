// Location: decides which protocol a request's location may use, before any transfer starts.
//
// Every location is fetched over https only (a redirect as well), except a file:// location
// that lies inside the shipped data folder: that one is read as a file, through its real path
// (".." and symbolic links resolved), so that no location can reach a file elsewhere.
// Internal to the web layer; pure apart from reading the file system's links.
#pragma once

#include <filesystem>
#include <string>

namespace platform::web::detail {

struct Location {
    std::string Url;
    // The protocol list the transfer is restricted to: "https" or "file".
    const char* Protocols = "https";
    bool IsFile = false;
};

// On success returns the location to fetch; a file:// location outside `dataFolder` (or any
// file:// location when it is empty) throws WebRequestException (ConnectionError). Other
// locations pass unchanged: a malformed one, or one of another scheme, fails in the transfer.
Location ResolveLocation(const std::string& url, const std::filesystem::path& dataFolder);

}  // namespace platform::web::detail
