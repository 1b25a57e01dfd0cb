/*
 * Finds a header by linear scan, folding only A to Z so that the locale plays no part.
 */
#include "platform/web/HeaderList.h"

#include <algorithm>

namespace platform::web {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& header : headers) {
        // Given both ends, std::equal also compares lengths, so "Content" does not match
        // "Content-Type".
        if (std::equal(header.Name.begin(), header.Name.end(), name.begin(), name.end(),
                       [](char a, char b) { return LowerAscii(a) == LowerAscii(b); })) {
            return header.Value;
        }
    }
    return std::nullopt;
}

}  // namespace platform::web
