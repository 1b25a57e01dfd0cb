// The engine's small value types: 2D and 3D float and integer vectors and a rotation.
//
// Plain values, zero by default; equality is exact (member by member) and GetHashCode fits the
// hash containers. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::scene {

namespace detail {
template <typename... T>
std::size_t HashMembers(const T&... members) noexcept {
    std::size_t seed = 0;
    ((seed ^= std::hash<T>{}(members) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)), ...);
    return seed;
}
}  // namespace detail

struct Float2 {
    float X = 0, Y = 0;
    friend bool operator==(const Float2&, const Float2&) = default;
    std::size_t GetHashCode() const noexcept { return detail::HashMembers(X, Y); }
};
struct Float3 {
    float X = 0, Y = 0, Z = 0;
    friend bool operator==(const Float3&, const Float3&) = default;
    std::size_t GetHashCode() const noexcept { return detail::HashMembers(X, Y, Z); }
};
struct Int2 {
    std::int32_t X = 0, Y = 0;
    friend bool operator==(const Int2&, const Int2&) = default;
    std::size_t GetHashCode() const noexcept { return detail::HashMembers(X, Y); }
};
struct Int3 {
    std::int32_t X = 0, Y = 0, Z = 0;
    friend bool operator==(const Int3&, const Int3&) = default;
    std::size_t GetHashCode() const noexcept { return detail::HashMembers(X, Y, Z); }
};
// A rotation as a unit quaternion; the zero value (all components 0) is not one, and the
// scene treats it as no rotation.
struct Rotation {
    float X = 0, Y = 0, Z = 0, W = 0;
    static Rotation Identity() noexcept { return {0, 0, 0, 1}; }
    friend bool operator==(const Rotation&, const Rotation&) = default;
    std::size_t GetHashCode() const noexcept { return detail::HashMembers(X, Y, Z, W); }
};

}  // namespace platform::scene
