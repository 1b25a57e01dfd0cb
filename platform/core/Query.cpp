/*
 * Integer forms of the query operators, compiled once here rather than as templates.
 */
#include "platform/core/Query.h"

#include <limits>

namespace platform::core::query {

std::int32_t Min(std::span<const std::int32_t> source) {
    if (source.empty()) detail::ThrowEmpty();
    return *std::min_element(source.begin(), source.end());
}

std::int32_t Sum(std::span<const std::int32_t> source) {
    std::int32_t sum = 0;
    // Each partial sum must fit: 2147483647, 1, -1 throws although the total would fit.
    for (const std::int32_t value : source) sum = detail::Add(sum, value);
    return sum;
}

List<std::int32_t> Range(std::int32_t start, std::int32_t count) {
    // Widening to 64 bits keeps the check itself from overflowing: start 2147483647 passes with
    // count 1 and throws with count 2.
    if (count < 0 || static_cast<std::int64_t>(start) + count - 1 > std::numeric_limits<std::int32_t>::max())
        throw std::invalid_argument("the range runs past the 32-bit integers");
    List<std::int32_t> range(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) range[static_cast<std::size_t>(i)] = start + i;
    return range;
}

}  // namespace platform::core::query
