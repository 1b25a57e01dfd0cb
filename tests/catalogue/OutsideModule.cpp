// Game modules that each use one instantiation the catalogue does not list (and that nothing in
// the host happens to compile for its own use), built like the proof module: they cannot load
// into the host. OUTSIDE_CASE picks the instantiation.
#include "catalogue/Catalogue.h"

using namespace game::catalogue;

extern "C" void UseOutsideInstantiation(const void* values) {
#if OUTSIDE_CASE == 0
    // A set of 2D float vectors.
    platform::core::Set<Float2> set;
    static_cast<void>(set.size());
#elif OUTSIDE_CASE == 1
    // A map keyed by 64-bit signed.
    platform::core::Map<std::int64_t, Ref> map;
    static_cast<void>(map.size());
#elif OUTSIDE_CASE == 2
    // A query operator over 8-bit unsigned elements (only their reversal is listed).
    static_cast<void>(platform::core::query::Any<std::uint8_t>(std::span<const std::uint8_t>{}));
#endif
    static_cast<void>(values);
}
