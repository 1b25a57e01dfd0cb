/*
 * Decodes logged reports line by line: DecodeReportLog hands each line to DecodeReportLine and
 * turns its ReportLogError into a numbered message and a skip count.
 */
#include "tools/launcher-pack/ReportLog.h"

#include <string>

#include "tools/launcher-devserver/FormCodec.h"

namespace game::packages::pack {

nlohmann::ordered_json DecodeReportLine(std::string_view line) {
    // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
    // next check.
    nlohmann::ordered_json logged = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!logged.is_object()) throw ReportLogError("not a JSON object");
    const auto query = logged.find("query");
    if (query == logged.end() || !query->is_string()) throw ReportLogError("no \"query\" text");
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    for (const auto& [name, value] : tools::devserver::DecodeFields(query->get<std::string>()))
        report[name] = value;
    logged.erase(query);
    logged["report"] = std::move(report);
    return logged;
}

std::size_t DecodeReportLog(std::istream& log, std::ostream& decoded, std::ostream& errors) {
    std::size_t skipped = 0;
    std::size_t number = 0;
    for (std::string line; std::getline(log, line);) {
        // Counted before the empty-line test, so numbers match the file.
        ++number;
        if (line.empty()) continue;
        try {
            // Without the replace handler, dump would throw on invalid UTF-8, an error not caught
            // here, and end the run.
            decoded << DecodeReportLine(line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    << '\n';
        } catch (const ReportLogError& failure) {
            errors << "line " << number << ": " << failure.what() << '\n';
            ++skipped;
        }
    }
    return skipped;
}

}  // namespace game::packages::pack
