/*
 * Names the values of both companion enumerations; a value cast from another number, such as 7,
 * gives "?".
 */
#include "catalogue/Companions.h"

namespace game::catalogue {

std::string_view ToString(ByteEnum value) noexcept {
    return value == ByteEnum::A ? "A" : value == ByteEnum::B ? "B" : "?";
}

std::string_view ToString(IntEnum value) noexcept {
    return value == IntEnum::A ? "A" : value == IntEnum::B ? "B" : "?";
}

}  // namespace game::catalogue
