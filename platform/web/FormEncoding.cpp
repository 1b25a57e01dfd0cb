/*
 * Builds the form body in one pass; names and values are escaped separately, so the only bare "="
 * and "&" in the result are the separators EncodeForm adds.
 */
#include "platform/web/FormEncoding.h"

namespace platform::web {

namespace {

constexpr std::string_view EscapedPunctuation = "@&;:<=>?\"'/\\!#%+$,{}|^[]`";
constexpr char HexDigits[] = "0123456789abcdef";

bool MustEscape(unsigned char byte) {
    return byte < 0x20 || byte > 0x7E ||
           EscapedPunctuation.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::string EscapeFormData(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and index HexDigits out of
        // range; as unsigned it gives "%c3".
        auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            escaped += "%20";
        } else if (MustEscape(byte)) {
            escaped += '%';
            escaped += HexDigits[byte >> 4];
            escaped += HexDigits[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string EncodeForm(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // Even an empty name and value write "=", so the body is empty only before the first
        // field.
        if (!body.empty()) body += '&';
        body += EscapeFormData(name);
        body += '=';
        body += EscapeFormData(value);
    }
    return body;
}

}  // namespace platform::web
