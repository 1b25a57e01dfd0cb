// A plain blocking HTTPS client for tests of the dev server, so that the server is checked by
// a client other than the one it is built to test.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace devserver_test {

struct Fetched {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    std::string Body;
    std::string Headers;
};

struct FetchOptions {
    // Trusted PEM; empty: the system's store.
    std::filesystem::path CaFile;
    std::optional<std::string> PostBody;
    long TimeoutMs = 30'000;
    // Request header lines ("Name: value").
    std::vector<std::string> Headers = {};
};

Fetched Fetch(const std::string& url, const FetchOptions& options);
// The urls one after another through one handle, which keeps its connection when the server does.
std::vector<Fetched> FetchInTurn(const std::vector<std::string>& urls, const FetchOptions& options);

}  // namespace devserver_test
