/*
 * Cuts encoded text into name and value pairs before it decodes them: DecodeFields splits the raw
 * text at '&' and '=' and only then gives each piece to PercentDecode, so an escaped separator
 * such as %26 stays inside its value. QueryOf returns a view into the caller's target, still
 * encoded, so the target must outlive it.
 */
#include "tools/launcher-devserver/FormCodec.h"

namespace tools::devserver {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PercentDecode(std::string_view encoded) {
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '+') {
            decoded.push_back(' ');
            continue;
        }
        // Both digits must lie inside the text: for "%4" at the end, i + 2 equals the size and the
        // '%' is kept.
        if (c == '%' && i + 2 < encoded.size()) {
            int high = HexValue(encoded[i + 1]);
            int low = HexValue(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, the byte '/'.
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(c);
    }
    return decoded;
}

Fields DecodeFields(std::string_view encoded) {
    Fields fields;
    while (!encoded.empty()) {
        std::size_t end = encoded.find('&');
        std::string_view part = encoded.substr(0, end);
        // The last part needs its own case: npos + 1 wraps to 0, which would take the whole text
        // again without end.
        encoded = end == std::string_view::npos ? std::string_view{} : encoded.substr(end + 1);
        if (part.empty()) continue;
        std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) {
            fields.emplace_back(PercentDecode(part), std::string{});
        } else {
            // Only the first '=' separates, so "a=b=c" gives the name "a" and the value "b=c".
            fields.emplace_back(PercentDecode(part.substr(0, equals)),
                                PercentDecode(part.substr(equals + 1)));
        }
    }
    return fields;
}

std::string_view QueryOf(std::string_view target) {
    std::size_t question = target.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = target.substr(question + 1);
    return query.substr(0, query.find('#'));
}

}  // namespace tools::devserver
