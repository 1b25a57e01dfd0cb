// Plain records read from and written to JSON by member name.
//
// A record type lists its members once with JSON_RECORD(Type, member, ...) next to its
// definition; then ReadRecord<Type>(text) fills a default-constructed record from a JSON text
// and WriteRecord(record) writes it back. Reading follows one rule set everywhere:
//   - a member missing from the JSON keeps the record's default (embedded records included);
//   - members the record does not list are ignored;
//   - a member of the wrong JSON type fails, naming the member;
//   - an integer member (of any integer type but bool, std::optional ones included) takes a JSON
//     number only when its value is a whole number that its type holds, however it is written:
//     100, 1e2 and 12.0 are read; 1.5, 4294967297 into an int32 member, -1 into an unsigned one,
//     and booleans are members of the wrong type, never wrapped or rounded;
//   - a boolean member takes only true or false;
//   - a text that is not one JSON object (the empty text, an HTML page, an object followed by a
//     NUL byte and anything) fails.
// Texts that may be absent are std::optional<std::string>: JSON null or a missing member leaves
// them none, and none is written as null.
//
// On failure the readers throw JsonError with a message that says what was wrong.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::json {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses `text` as one JSON object. Throws JsonError.
nlohmann::json ParseObject(std::string_view text);

namespace detail {

template <typename T>
concept IntegerMember = std::integral<T> && !std::same_as<T, bool>;

[[noreturn]] void ThrowWrongType(const char* name, std::string_view why);

// The whole number `value` holds when it lies within [min, max]. Throws JsonError naming the
// member for anything else, booleans included.
std::int64_t ReadSigned(const nlohmann::json& value, const char* name, std::int64_t min, std::int64_t max);
std::uint64_t ReadUnsigned(const nlohmann::json& value, const char* name, std::uint64_t max);

template <typename T>
void ReadValue(const nlohmann::json& value, const char* name, T& member) {
    try {
        value.get_to(member);
    } catch (const nlohmann::json::exception& e) {
        ThrowWrongType(name, e.what());
    }
}

template <IntegerMember T>
void ReadValue(const nlohmann::json& value, const char* name, T& member) {
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_signed_v<T>)
        member = static_cast<T>(ReadSigned(value, name, Limits::min(), Limits::max()));
    else
        member = static_cast<T>(ReadUnsigned(value, name, Limits::max()));
}

template <IntegerMember T>
void ReadValue(const nlohmann::json& value, const char* name, std::optional<T>& member) {
    if (value.is_null()) {
        member.reset();
        return;
    }
    T read{};
    ReadValue(value, name, read);
    member = read;
}

template <typename T>
void ReadMember(const nlohmann::json& json, const char* name, T& member) {
    const auto it = json.find(name);
    if (it != json.end()) ReadValue(*it, name, member);
}

}  // namespace detail

template <typename T>
T ReadRecord(std::string_view text) {
    const auto json = ParseObject(text);
    T record{};
    from_json(json, record);
    return record;
}

template <typename T>
std::string WriteRecord(const T& record) {
    nlohmann::json json;
    to_json(json, record);
    return json.dump();
}

}  // namespace platform::json

namespace nlohmann {
template <typename T>
struct adl_serializer<std::optional<T>> {
    static void to_json(json& j, const std::optional<T>& value) {
        if (value)
            j = *value;
        else
            j = nullptr;
    }
    static void from_json(const json& j, std::optional<T>& value) {
        if (j.is_null())
            value.reset();
        else
            value = j.get<T>();
    }
};
}  // namespace nlohmann

#define PLATFORM_JSON_READ_MEMBER(member) ::platform::json::detail::ReadMember(json, #member, record.member);
#define PLATFORM_JSON_WRITE_MEMBER(member) json[#member] = record.member;

// Declares from_json/to_json for a record with the listed members (up to 64). Use it in the
// record's namespace.
#define JSON_RECORD(Type, ...)                                                                   \
    inline void from_json(const nlohmann::json& json, Type& record) {                            \
        if (!json.is_object()) throw ::platform::json::JsonError(#Type " is not a JSON object"); \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(PLATFORM_JSON_READ_MEMBER, __VA_ARGS__))        \
    }                                                                                            \
    inline void to_json(nlohmann::json& json, const Type& record) {                              \
        json = nlohmann::json::object();                                                         \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(PLATFORM_JSON_WRITE_MEMBER, __VA_ARGS__))       \
    }
