#include "tests/devserver/BlockingFetch.h"

namespace devserver_test {

namespace {

std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

Fetched Fetch(const std::string& url, const FetchOptions& options) {
    Fetched fetched;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options.TimeoutMs);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    if (!options.CaFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.CaFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fetched.Body);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &fetched.Headers);
    if (!options.Range.empty()) curl_easy_setopt(easy, CURLOPT_RANGE, options.Range.c_str());
    if (options.PostBody) curl_easy_setopt(easy, CURLOPT_POSTFIELDS, options.PostBody->c_str());
    fetched.Code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &fetched.Status);
    curl_easy_cleanup(easy);
    return fetched;
}

}  // namespace devserver_test
