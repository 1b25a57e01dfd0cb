/*
 * Runs a query against ClickHouse over HTTP and hands the rows to the caller one by one. The
 * constructor checks the URL's scheme, which Split relies on, and each query opens its own client.
 * The whole answer is received and parsed before the first row is passed on, and transport, status
 * or format failures end in HealthStoreError.
 */
#include "tools/launcher-pack/ClickHouseHealthStore.h"

#include <httplib.h>

namespace game::packages::pack {

namespace {

constexpr std::size_t QuotedErrorLength = 600;
constexpr std::size_t AnswerCap = std::size_t{1} << 30;

struct Endpoint {
    std::string Origin;  // "http://host:port"
    std::string Path;    // "/" and the URL's own query, if any
};

// Needs a URL with a scheme, as the constructor's check ensures. With host:8123?database=x after
// the scheme, the origin ends at 8123 and the path becomes /?database=x.
Endpoint Split(const std::string& url) {
    const std::size_t hostStart = url.find("://") + 3;
    const std::size_t pathStart = url.find_first_of("/?", hostStart);
    if (pathStart == std::string::npos) return {url, "/"};
    std::string path = url.substr(pathStart);
    if (path.front() == '?') path.insert(0, "/");
    return {url.substr(0, pathStart), path};
}

}  // namespace

ClickHouseHealthStore::ClickHouseHealthStore(std::string url) : _url(std::move(url)) {
    if (_url.rfind("http://", 0) != 0 && _url.rfind("https://", 0) != 0)
        throw HealthStoreError("--clickhouse needs an http:// or https:// URL");
}

void ClickHouseHealthStore::ForEachRow(std::string_view sql,
                                       const std::function<void(const HealthRow&)>& each) {
    const Endpoint endpoint = Split(_url);
    httplib::Client client(endpoint.Origin);
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(QueryTimeout);
    client.set_write_timeout(QueryTimeout);
    client.set_follow_location(false);
    // The URL may bring a query of its own, and the setting is then joined with &. It makes
    // ClickHouse send 64-bit integers as JSON numbers instead of strings.
    const std::string target = endpoint.Path + (endpoint.Path.find('?') == std::string::npos ? "?" : "&") +
                               "output_format_json_quote_64bit_integers=0";
    std::string answer;
    const auto result = client.Post(target.c_str(), std::string(sql) + " FORMAT JSONCompact", "text/plain");
    if (!result) throw HealthStoreError("ClickHouse did not answer: " + httplib::to_string(result.error()));
    if (result->status != 200)
        throw HealthStoreError("ClickHouse answered " + std::to_string(result->status) + ": " +
                               result->body.substr(0, QuotedErrorLength));
    if (result->body.size() > AnswerCap) throw HealthStoreError("ClickHouse answered more than 1 GiB");
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the test below.
    const nlohmann::json parsed = nlohmann::json::parse(result->body, nullptr, false);
    const auto data = parsed.is_object() ? parsed.find("data") : parsed.end();
    if (!parsed.is_object() || data == parsed.end() || !data->is_array())
        throw HealthStoreError("ClickHouse answered what is not JSONCompact");
    for (const nlohmann::json& row : *data) {
        if (!row.is_array()) throw HealthStoreError("ClickHouse answered a row that is not an array");
        // Rows go out as they are checked, so a malformed one throws after the rows before it have
        // reached `each`.
        each(HealthRow(row.begin(), row.end()));
    }
}

}  // namespace game::packages::pack
