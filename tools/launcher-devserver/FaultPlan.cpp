#include "tools/launcher-devserver/FaultPlan.h"

#include <array>
#include <charconv>
#include <utility>

namespace tools::devserver {

namespace {

constexpr std::array<std::pair<std::string_view, FaultKind>, 17> KindNames{{
    {"refuse", FaultKind::Refuse},
    {"reset", FaultKind::Reset},
    {"status", FaultKind::Status},
    {"stall", FaultKind::Stall},
    {"delay", FaultKind::Delay},
    {"drip", FaultKind::Drip},
    {"cut", FaultKind::Cut},
    {"wrong", FaultKind::Wrong},
    {"html", FaultKind::Html},
    {"endless", FaultKind::Endless},
    {"errorbody", FaultKind::ErrorBody},
    {"errorstream", FaultKind::ErrorStream},
    {"redirect", FaultKind::Redirect},
    {"downgrade", FaultKind::Downgrade},
    {"whole", FaultKind::Whole},
    {"elsewhere", FaultKind::Elsewhere},
    {"chunked", FaultKind::Chunked},
}};

// A kind not listed here accepts a value, so a new one without a value must be added.
bool TakesValue(FaultKind kind) {
    switch (kind) {
        case FaultKind::Refuse:
        case FaultKind::Reset:
        case FaultKind::Wrong:
        case FaultKind::Html:
        case FaultKind::Redirect:
        case FaultKind::Downgrade:
        case FaultKind::Whole:
        case FaultKind::Chunked:
            return false;
        default:
            return true;
    }
}

std::int64_t ParseNumber(std::string_view text, std::string_view rule, std::string_view what) {
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be digits: "5x" stops early, "+5" and an empty text do not parse, and a
    // number too large for 64 bits sets the error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < 0) {
        throw FaultRuleError("fault rule \"" + std::string(rule) + "\": " + std::string(what) +
                             " is not a non-negative number");
    }
    return number;
}

bool Matches(const FaultRule& rule, std::string_view path) {
    // The empty path is handled first because back() needs at least one character. "/a/" matches
    // "/a/b" but not "/a".
    if (rule.Path.empty() || rule.Path == path) return true;
    return rule.Path.back() == '/' && path.starts_with(rule.Path);
}

}  // namespace

std::string_view FaultKindName(FaultKind kind) noexcept {
    for (auto& [name, value] : KindNames) {
        if (value == kind) return name;
    }
    return "unknown";
}

FaultRule ParseFaultRule(std::string_view text) {
    FaultRule rule;
    std::string_view rest = text;
    // The path is cut off first, so it may itself contain ':' or '='. "status=503:2@/a:b" gives
    // path "/a:b", then count 2, then value 503 and the name "status".
    if (std::size_t at = rest.find('@'); at != std::string_view::npos) {
        rule.Path = std::string(rest.substr(at + 1));
        rest = rest.substr(0, at);
        // This also refuses a bare "@", whose empty path would otherwise match every request.
        if (!rule.Path.starts_with('/')) {
            throw FaultRuleError("fault rule \"" + std::string(text) + "\": the path must start with /");
        }
    }
    if (std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        rule.Count = static_cast<int>(ParseNumber(rest.substr(colon + 1), text, "the count"));
        rest = rest.substr(0, colon);
    }
    std::string_view name = rest;
    if (std::size_t equals = rest.find('='); equals != std::string_view::npos) {
        name = rest.substr(0, equals);
        rule.Value = ParseNumber(rest.substr(equals + 1), text, "the value");
    }
    bool known = false;
    for (auto& [kindName, kind] : KindNames) {
        if (kindName == name) {
            rule.Kind = kind;
            known = true;
        }
    }
    // Without this check an unknown name would pass as the default kind, Status.
    if (!known) throw FaultRuleError("fault rule \"" + std::string(text) + "\": unknown kind");
    // Looks for the sign and not the number, so "refuse=0" is refused too.
    if (!TakesValue(rule.Kind) && rest.find('=') != std::string_view::npos) {
        throw FaultRuleError("fault rule \"" + std::string(text) + "\": this kind takes no value");
    }
    return rule;
}

void FaultPlan::Reset(std::vector<FaultRule> rules) {
    std::lock_guard lock(_mutex);
    _rules = std::move(rules);
}

std::optional<FaultRule> FaultPlan::Take(std::string_view path) {
    std::lock_guard lock(_mutex);
    for (auto& rule : _rules) {
        // Used-up rules stay in the list with count 0 and are passed over, which lets a later
        // matching rule take its turn.
        if (rule.Count == 0 || !Matches(rule, path)) continue;
        // A negative count is left alone and so never runs out.
        if (rule.Count > 0) --rule.Count;
        // Returns a copy made under the lock, so a later Reset does not affect a request that
        // already has its fault.
        return rule;
    }
    return std::nullopt;
}

}  // namespace tools::devserver
