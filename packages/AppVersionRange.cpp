/*
 * Orders app version texts and tests them against a range with optional ends. The comparison peels
 * one part at a time off both texts and stops at the first difference; the range test and the
 * parser's check that the bounds are in order both rest on it.
 */
#include "packages/AppVersionRange.h"

#include <algorithm>
#include <cctype>

namespace game::packages {

namespace {

// Cuts the first part off `rest`. "1.4" gives "1", then "4", then "0" for as long as it is asked,
// which is how a shorter version is padded.
std::string_view NextPart(std::string_view& rest) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return part.empty() ? std::string_view("0") : part;
}

bool AllDigits(std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int ComparePart(std::string_view a, std::string_view b) {
    if (AllDigits(a) && AllDigits(b)) {
        // Without leading zeros the longer number is the larger, and equal lengths compare by
        // bytes, so no part is converted and none can overflow: "010" against "9" becomes two
        // digits against one. A part of zeros only is stripped to nothing; the min keeps the
        // not-found result within the text.
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    }
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void CheckBound(std::string_view bound, std::string_view text) {
    // An empty bound passes, as an open end. The cast is needed because isalnum is undefined for
    // negative char values.
    const bool sound = std::all_of(bound.begin(), bound.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
    if (!sound)
        throw std::invalid_argument("an app version range is MIN..MAX of version texts ('1.4.0..1.9.99'): " +
                                    std::string(text));
}

}  // namespace

int CompareAppVersions(std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        const int order = ComparePart(NextPart(a), NextPart(b));
        if (order != 0) return order;
    }
    return 0;
}

bool AppVersionRange::Contains(std::string_view version) const {
    // Emptiness is tested first, since an empty text would compare as version "0" and an open Max
    // would shut out nearly everything.
    return (Min.empty() || CompareAppVersions(version, Min) >= 0) &&
           (Max.empty() || CompareAppVersions(version, Max) <= 0);
}

std::string AppVersionRange::Describe() const {
    return Min.empty() && Max.empty() ? "every app version" : Min + ".." + Max;
}

AppVersionRange ParseAppVersionRange(std::string_view text) {
    const std::size_t dots = text.find("..");
    if (dots == std::string_view::npos)
        throw std::invalid_argument("an app version range is MIN..MAX ('1.4.0..1.9.99', '1.4.0..'): " +
                                    std::string(text));
    AppVersionRange range{std::string(text.substr(0, dots)), std::string(text.substr(dots + 2))};
    CheckBound(range.Min, text);
    CheckBound(range.Max, text);
    // The split is at the first "..", so "1...2" leaves ".2" as its upper bound and is refused
    // here.
    if (range.Min.starts_with('.') || range.Max.starts_with('.'))
        throw std::invalid_argument("an app version range has one '..' between its bounds: " +
                                    std::string(text));
    // Equal bounds are accepted and name a single version.
    if (!range.Min.empty() && !range.Max.empty() && CompareAppVersions(range.Min, range.Max) > 0)
        throw std::invalid_argument("the app version range " + std::string(text) + " ends before it starts");
    return range;
}

}  // namespace game::packages
