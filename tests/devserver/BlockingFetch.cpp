/*
 * Runs blocking curl requests and gathers code, status, headers and body into one result. Fetch is
 * the single-url case of FetchInTurn, which owns the curl handle and header list and passes both
 * to FetchOne for each url.
 */
#include "tests/devserver/BlockingFetch.h"

namespace devserver_test {

namespace {

// Curl may deliver data in several pieces, so they are appended; returning less than the given
// size would make curl abort the transfer.
std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

Fetched FetchOne(CURL* easy, const std::string& url, const FetchOptions& options, curl_slist* headers) {
    Fetched fetched;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options.TimeoutMs);
    // Keeps curl from collapsing "/../" in the path, so that such paths reach the server as
    // written.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    if (!options.CaFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.CaFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fetched.Body);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &fetched.Headers);
    // Curl keeps the pointer without copying, so the options must outlive the transfer. An empty
    // body still makes a POST.
    if (options.PostBody) curl_easy_setopt(easy, CURLOPT_POSTFIELDS, options.PostBody->c_str());
    fetched.Code = curl_easy_perform(easy);
    // The status stays 0 if no response arrived.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &fetched.Status);
    return fetched;
}

}  // namespace

Fetched Fetch(const std::string& url, const FetchOptions& options) {
    return FetchInTurn({url}, options).front();
}

std::vector<Fetched> FetchInTurn(const std::vector<std::string>& urls, const FetchOptions& options) {
    std::vector<Fetched> all;
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& line : options.Headers) headers = curl_slist_append(headers, line.c_str());
    for (const auto& url : urls) all.push_back(FetchOne(easy, url, options, headers));
    curl_easy_cleanup(easy);
    // Curl does not copy the list, so it is freed after the last transfer.
    curl_slist_free_all(headers);
    return all;
}

}  // namespace devserver_test
