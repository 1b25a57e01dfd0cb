#include "tools/launcher-pack/ClickHouseHealthStore.h"

#include <curl/curl.h>

#include <memory>

namespace game::packages::pack {

namespace {

constexpr std::size_t AnswerCap = std::size_t{1} << 30;
constexpr std::size_t QuotedErrorLength = 600;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* answer) {
    auto& text = *static_cast<std::string*>(answer);
    if (text.size() + size * count > AnswerCap) return 0;
    text.append(data, size * count);
    return size * count;
}

std::string WithFormatSettings(const std::string& url) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") +
           "output_format_json_quote_64bit_integers=0";
}

}  // namespace

ClickHouseHealthStore::ClickHouseHealthStore(std::string url) : _url(std::move(url)) {
    if (_url.rfind("http://", 0) != 0 && _url.rfind("https://", 0) != 0)
        throw HealthStoreError("--clickhouse needs an http:// or https:// URL");
}

void ClickHouseHealthStore::ForEachRow(std::string_view sql,
                                       const std::function<void(const HealthRow&)>& each) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw HealthStoreError("cannot start an HTTP request");
    const std::string body = std::string(sql) + " FORMAT JSONCompact";
    const std::string url = WithFormatSettings(_url);
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: text/plain"));
    std::string answer;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, static_cast<long>(QueryTimeout.count()));
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    if (CURLcode code = curl_easy_perform(easy.get()); code != CURLE_OK)
        throw HealthStoreError(std::string("ClickHouse did not answer: ") + curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        throw HealthStoreError("ClickHouse answered " + std::to_string(status) + ": " +
                               answer.substr(0, QuotedErrorLength));
    const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
    const auto data = parsed.is_object() ? parsed.find("data") : parsed.end();
    if (!parsed.is_object() || data == parsed.end() || !data->is_array())
        throw HealthStoreError("ClickHouse answered what is not JSONCompact");
    for (const nlohmann::json& row : *data) {
        if (!row.is_array()) throw HealthStoreError("ClickHouse answered a row that is not an array");
        each(HealthRow(row.begin(), row.end()));
    }
}

}  // namespace game::packages::pack
