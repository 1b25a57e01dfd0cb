// FormEncoding: the body of a form POST ("application/x-www-form-urlencoded").
//
// Each name and value is taken as UTF-8 bytes and escaped byte by byte: a space becomes "%20";
// a byte below 0x20 or above 0x7E, and each of  @ & ; : < = > ? " ' / \ ! # % + $ , { } | ^ [ ] `
// becomes "%" and two lowercase hexadecimal digits; every other byte is copied. Fields become
// name "=" value, joined with "&" in the given order:
//   {{"buildType","2"},{"gameVersion","1.0.5"},{"isPre","0"}} -> "buildType=2&gameVersion=1.0.5&isPre=0"
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::web {

inline constexpr std::string_view FormContentType = "application/x-www-form-urlencoded";

using FormField = std::pair<std::string, std::string>;
using FormFields = std::vector<FormField>;

std::string EscapeFormData(std::string_view text);
std::string EncodeForm(const FormFields& fields);

}  // namespace platform::web
