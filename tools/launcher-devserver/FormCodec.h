// FormCodec: decoding of percent-encoded form bodies and query strings into ordered fields.
//
// The dev server records what a client sent exactly in the order it was sent, so a test can
// compare the field order as well as the values. Decoding follows the form rules: "%XY" becomes
// the byte 0xXY (either case of hex digit) and "+" becomes a space; a "%" that does not start
// a valid escape is kept as it is, so a malformed request is recorded rather than refused.
//
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools::devserver {

using Field = std::pair<std::string, std::string>;
using Fields = std::vector<Field>;

// Decodes one encoded name or value.
std::string PercentDecode(std::string_view encoded);

// Splits "a=1&b=2" into its fields in order. A part without "=" is a name with an empty value;
// empty parts (as in "a=1&&b=2") are skipped.
Fields DecodeFields(std::string_view encoded);

// The query part of a request target ("/path?query" gives "query"), empty when there is none.
std::string_view QueryOf(std::string_view target);

}  // namespace tools::devserver
