#include "tools/launcher-pack/ReportLog.h"

#include <algorithm>
#include <span>
#include <string>

#include "packages/ReleaseKeys.h"
#include "platform/core/StringBuilder.h"
#include "platform/core/Utf8.h"
#include "tools/launcher-devserver/FormCodec.h"

namespace game::packages::pack {

namespace {

using tools::devserver::Fields;

constexpr char HexDigits[] = "0123456789ABCDEF";

// The bytes as a text any JSON writer takes: each malformed sequence becomes U+FFFD.
std::string Readable(const std::string& bytes) {
    if (platform::core::IsUtf8(bytes)) return bytes;
    return platform::core::ToUtf8(platform::core::ToUtf16(bytes));
}

// A line an older sink wrote with the client's raw bytes in its query is not UTF-8, so not JSON.
// Those bytes can only stand in the query (the sink's other members are its own ASCII), where
// "%XY" means the same byte: escaping each byte of a malformed sequence so reads the line
// without losing any.
std::string EscapeMalformed(std::string_view line) {
    std::string escaped;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t start = at;
        if (platform::core::DecodeUtf8(line, at)) {
            escaped.append(line.substr(start, at - start));
        } else {
            const auto byte = static_cast<unsigned char>(line[start]);
            escaped += {'%', HexDigits[byte >> 4], HexDigits[byte & 0xF]};
        }
    }
    return escaped;
}

std::string Base64(const std::string& bytes) {
    return EncodeBase64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool AllUtf8(const Fields& fields) {
    return std::all_of(fields.begin(), fields.end(), [](const auto& field) {
        return platform::core::IsUtf8(field.first) && platform::core::IsUtf8(field.second);
    });
}

}  // namespace

nlohmann::ordered_json DecodeReportLine(std::string_view line) {
    nlohmann::ordered_json logged = nlohmann::ordered_json::parse(
        platform::core::IsUtf8(line) ? std::string(line) : EscapeMalformed(line), nullptr, false);
    if (!logged.is_object()) throw ReportLogError("not a JSON object");
    const auto query = logged.find("query");
    if (query == logged.end() || !query->is_string()) throw ReportLogError("no \"query\" text");
    const Fields fields = tools::devserver::DecodeFields(query->get<std::string>());
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    for (const auto& [name, value] : fields) report[Readable(name)] = Readable(value);
    logged.erase(query);
    logged["report"] = std::move(report);
    if (!AllUtf8(fields)) {
        nlohmann::ordered_json exact = nlohmann::ordered_json::array();
        for (const auto& [name, value] : fields) exact.push_back({Base64(name), Base64(value)});
        logged["reportBase64"] = std::move(exact);
    }
    return logged;
}

std::size_t DecodeReportLog(std::istream& log, std::ostream& decoded, std::ostream& errors) {
    std::size_t skipped = 0;
    std::size_t number = 0;
    for (std::string line; std::getline(log, line);) {
        ++number;
        if (line.empty()) continue;
        try {
            decoded << DecodeReportLine(line).dump() << '\n';
        } catch (const ReportLogError& failure) {
            errors << "line " << number << ": " << failure.what() << '\n';
            ++skipped;
        }
    }
    return skipped;
}

}  // namespace game::packages::pack
