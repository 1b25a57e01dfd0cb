// ReportLog: the remote reports as the log sink of a release's nginx configuration records them
// (deploy/nginx): one JSON object per line, e.g.
//   {"time":"2026-01-02T03:04:05+00:00","remote":"127.0.0.1","status":204,
//    "query":"APIVersion=0.6.0&buildType=2&gameVersion=1.0.5&lastCode=&lastUid=&message=..."}
// "query" is the report's query percent-encoded, as it arrived except that every byte a client
// sent raw outside printable ASCII is written as "%XY" too, so a line is ASCII whatever the
// client sent, and the query's bytes all come back from it: a raw byte and its "%XY" decode
// alike. A line an older sink wrote with such raw bytes is read as if they were so written.
//
// Decoding a line keeps every member of the log line but "query", and adds "report": the
// query's parameters decoded ("%XY" is the byte 0xXY, "+" a space), in the order they arrived,
// each name and value a JSON text. A name or value whose bytes are not UTF-8 cannot be a JSON
// text as it is: "report" then shows it with U+FFFD for each sequence that is not, and the line
// also gets "reportBase64", every parameter of the query in order as [name, value], each the
// standard base64 (with padding) of its exact bytes. A line without "reportBase64" lost nothing.
//
// Pure functions, any thread.
#pragma once

#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace game::packages::pack {

class ReportLogError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// On success the decoded report; throws ReportLogError when the line is not a JSON object with
// a text member "query".
nlohmann::ordered_json DecodeReportLine(std::string_view line);

// Writes each line of `log` decoded, as one line of compact JSON, skipping empty lines. A line
// that does not decode is named on `errors` ("line N: ...") and skipped. Returns how many lines
// were skipped.
std::size_t DecodeReportLog(std::istream& log, std::ostream& decoded, std::ostream& errors);

}  // namespace game::packages::pack
