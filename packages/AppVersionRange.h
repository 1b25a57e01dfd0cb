// AppVersionRange: the app versions a release serves, as a signed statement and the packer name it.
//
// An app version is the text the app reports as its own version ("1.4.2"), the `gameVersion` of
// the version request. Versions compare part by part, the parts split at '.': two parts of digits
// by their numbers ("1.10" is after "1.9"), any other two by their bytes, a missing part as "0"
// ("1.4" is "1.4.0"). Both bounds are inclusive; an empty bound leaves that end open, so the
// default range serves every version.
//
// The packer's text form is "MIN..MAX", either side may be empty ("1.4.0..", "..1.9.99", "..").
//
// Plain value; stateless functions; thread safe.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace game::packages {

struct AppVersionRange {
    std::string Min;  // empty: no lower bound
    std::string Max;  // empty: no upper bound

    bool Contains(std::string_view version) const;
    // "MIN..MAX" as the packer takes it; "every app version" for the open range, for messages.
    std::string Describe() const;

    bool operator==(const AppVersionRange&) const = default;
};

// Negative when `a` is before `b`, zero when they are the same version, positive after.
int CompareAppVersions(std::string_view a, std::string_view b);

// Reads "MIN..MAX". On failure (no "..", a bound with a character other than letters, digits, '.',
// '-' or '_', or MIN after MAX) throws std::invalid_argument saying so.
AppVersionRange ParseAppVersionRange(std::string_view text);

}  // namespace game::packages
