// FaultPlan: the misbehaviour the dev server is told to show, request by request.
//
// A plan is an ordered list of rules. Each request takes the first rule that matches its path
// and still has requests left; the rule's count then drops by one. So "status=500:2" followed
// by "reset:1" answers two requests with HTTP 500, resets the third and serves the rest
// normally. A rule without a count applies to every matching request.
//
// Rule text, as given on the command line: KIND[=VALUE][:COUNT][@PATH]
//   refuse          close the connection without an answer
//   reset           abort the connection with a TCP reset, no answer
//   status=CODE     answer HTTP CODE (default 500) with a short text body
//   stall[=MS]      accept and never answer: hold until the client leaves, the server stops,
//                   or MS (default: the server's stall cap) has passed, then close
//   delay=MS        answer normally after MS milliseconds (default 1000)
//   drip=MS         send the body one byte every MS milliseconds (default 100)
//   cut[=BYTES]     announce the whole length, send BYTES (default half) and close
//   wrong           send the body with every byte inverted (same length, status 200)
//   html            answer status 200 with an HTML page instead of the body
//   endless[=BYTES] send a chunked body without end, until the client leaves or BYTES
//                   (default: the server's endless cap) have gone out; a range request gets it
//                   as a 206 under the part's Content-Range
//   errorbody[=BYTES]   answer HTTP 500 with a text body of BYTES (default 5 MiB), its length
//                   announced
//   errorstream[=BYTES] the same body chunked, its length not announced
//   redirect        answer 302 back to the same location ("redirect:2" then serves normally)
//   downgrade       answer 302 to the same location over plain http
//   whole           answer a Range request with the whole file (200), as a server that ignores
//                   ranges does
//   elsewhere[=BYTES] answer a Range request with a part that starts BYTES earlier than asked
//                   (default: at the file's first byte), its 206 and Content-Range telling
//                   the truth about it, as a broken proxy or cache may
//   chunked         send the body chunked, its length not announced
// PATH is an exact request path, or a prefix when it ends in "/"; without it the rule matches
// every path. Example: "reset:2@/prd/platform/version/getVersion".
//
// Thread safe: the server's worker threads take rules concurrently.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tools::devserver {

enum class FaultKind {
    Refuse,
    Reset,
    Status,
    Stall,
    Delay,
    Drip,
    Cut,
    Wrong,
    Html,
    Endless,
    ErrorBody,
    ErrorStream,
    Redirect,
    Downgrade,
    Whole,
    Elsewhere,
    Chunked
};

struct FaultRule {
    FaultKind Kind = FaultKind::Status;
    // Meaning by kind: status code, milliseconds or bytes; 0 takes the kind's default.
    std::int64_t Value = 0;
    // Requests left for this rule; negative: every matching request.
    int Count = -1;
    std::string Path;
};

class FaultRuleError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// On success returns the rule the text describes; on failure throws FaultRuleError naming the
// part that is wrong.
FaultRule ParseFaultRule(std::string_view text);
std::string_view FaultKindName(FaultKind kind) noexcept;

class FaultPlan {
public:
    FaultPlan() = default;
    explicit FaultPlan(std::vector<FaultRule> rules) : _rules(std::move(rules)) {}

    // Replaces every rule (tests switch faults between phases).
    void Reset(std::vector<FaultRule> rules);
    // The fault for the next request to `path`, if any; uses up one request of its rule.
    std::optional<FaultRule> Take(std::string_view path);

private:
    std::mutex _mutex;
    std::vector<FaultRule> _rules;
};

}  // namespace tools::devserver
