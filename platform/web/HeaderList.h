// HeaderList: the response headers of one HTTP response, in the order they arrived.
//
// A plain list rather than a map: a name that arrives twice (Set-Cookie) stays twice, in place,
// and writing the list out reproduces what the server sent. Names keep the case they arrived
// in; values are trimmed of surrounding white space. Headers of interim responses (100
// Continue) and of redirects that were followed are not included: only the final response's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

struct Header {
    std::string Name;
    std::string Value;

    friend bool operator==(const Header&, const Header&) = default;
};

using HeaderList = std::vector<Header>;

// The value of the first header named `name` (compared without regard to ASCII case), or none.
std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name);

}  // namespace platform::web
