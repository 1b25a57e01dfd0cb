/*
 * Turns local paths into file locations and sorts request locations into https or file ones.
 * ResolveLocation parses the text with libcurl, resolves a file location to its real path,
 * compares that with the real data folder and rebuilds the location through FileLocation.
 */
#include "platform/web/Location.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/web/FileLocation.h"
#include "platform/web/WebRequestException.h"

namespace platform::web {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlFree>;

struct TextFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

// A missing part and a failed read both come back empty; the text is copied before libcurl's
// buffer is freed.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return {};
    std::unique_ptr<char, TextFree> owned(raw);
    return owned.get();
}

[[noreturn]] void Refuse(const std::string& why) {
    throw WebRequestException(WebRequestResult::ConnectionError, why, 0, std::nullopt, std::nullopt);
}

bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    // Compares whole path components: for folder "/data/game", "/data/game2/x" stops at "game2"
    // and is refused, and so is the folder itself, which leaves no file component.
    auto [folderEnd, fileAt] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return folderEnd == folder.end() && fileAt != file.end();
}

}  // namespace

std::string FileLocation(const std::filesystem::path& path) {
    UrlPtr url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, "file:///", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        Refuse("cannot form a file location for " + path.string());
    }
    return Part(url.get(), CURLUPART_URL);
}

namespace detail {

Location ResolveLocation(const std::string& text, const std::filesystem::path& dataFolder) {
    UrlPtr url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        // Protocols keeps its "https" default here, which is what makes the transfer refuse other
        // schemes.
        return Location{text};
    }
    if (Part(url.get(), CURLUPART_SCHEME) != "file") return Location{text};

    std::string host = Part(url.get(), CURLUPART_HOST);
    if (!host.empty() && host != "localhost") Refuse("file location on another host: " + text);
    std::filesystem::path path = Part(url.get(), CURLUPART_PATH, CURLU_URLDECODE);
    if (dataFolder.empty()) Refuse("file locations are not allowed: " + text);

    std::error_code error;
    auto folder = std::filesystem::canonical(dataFolder, error);
    if (error) Refuse("the data folder " + dataFolder.string() + " cannot be read: " + error.message());
    // Tolerates a missing file, unlike canonical, so a missing file inside the folder fails later,
    // in the transfer.
    auto real = std::filesystem::weakly_canonical(path, error);
    if (error || !IsInside(real, folder)) Refuse("file location outside the data folder: " + text);
    // Rebuilt from the resolved path, so the path fetched is the one compared, and any query or
    // fragment is dropped.
    return Location{FileLocation(real), "file", true};
}

}  // namespace detail

}  // namespace platform::web
