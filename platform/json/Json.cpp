#include "platform/json/Json.h"

#include <cmath>
#include <variant>

namespace platform::json {

namespace {

// A negative whole number, or a non-negative one: between them they hold every whole number a
// record member of any integer type can take.
using Whole = std::variant<std::int64_t, std::uint64_t>;

// The value of a JSON number that is whole and lies within [-2^63, 2^64); none for
// anything else. Doubles are converted only once known to be in range, where the conversion is
// exact and defined.
std::optional<Whole> WholeOf(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0) return number;
        return static_cast<std::uint64_t>(number);
    }
    if (!value.is_number_float()) return std::nullopt;
    const auto number = value.get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    if (number < 0 && number >= -std::ldexp(1.0, 63)) return static_cast<std::int64_t>(number);
    if (number >= 0 && number < std::ldexp(1.0, 64)) return static_cast<std::uint64_t>(number);
    return std::nullopt;
}

template <typename Number>
[[noreturn]] void ThrowOutOfRange(const nlohmann::json& value, const char* name, Number min, Number max) {
    const std::string got = value.is_number() ? value.dump() : std::string(value.type_name());
    detail::ThrowWrongType(name, "expected a whole number from " + std::to_string(min) + " to " +
                                     std::to_string(max) + ", got " + got);
}

}  // namespace

namespace detail {

void ThrowWrongType(const char* name, std::string_view why) {
    throw JsonError(std::string("JSON member '") + name + "' has the wrong type: " + std::string(why));
}

std::int64_t ReadSigned(const nlohmann::json& value, const char* name, std::int64_t min, std::int64_t max) {
    if (const auto whole = WholeOf(value)) {
        if (const auto* negative = std::get_if<std::int64_t>(&*whole); negative && *negative >= min)
            return *negative;
        if (const auto* positive = std::get_if<std::uint64_t>(&*whole);
            positive && *positive <= static_cast<std::uint64_t>(max))
            return static_cast<std::int64_t>(*positive);
    }
    ThrowOutOfRange(value, name, min, max);
}

std::uint64_t ReadUnsigned(const nlohmann::json& value, const char* name, std::uint64_t max) {
    if (const auto whole = WholeOf(value)) {
        if (const auto* positive = std::get_if<std::uint64_t>(&*whole); positive && *positive <= max)
            return *positive;
    }
    ThrowOutOfRange(value, name, std::uint64_t{0}, max);
}

}  // namespace detail

nlohmann::json ParseObject(std::string_view text) {
    if (text.empty()) throw JsonError("the JSON text is empty");
    // The parser takes a NUL byte for the end of the input, so "{...}\0<html>" would read as the
    // object alone; JSON has no raw NUL anywhere, not even inside a string.
    if (text.find('\0') != text.npos) throw JsonError("the JSON text holds a NUL byte");
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) throw JsonError("the text is not JSON: " + std::string(text.substr(0, 80)));
    if (!json.is_object()) throw JsonError("the JSON text is not an object");
    return json;
}

}  // namespace platform::json
