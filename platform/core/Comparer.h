// Comparers: ordering (Comparer<T>) and equality (EqualityComparer<T>) as objects, the hash
// functors of the containers, and HashCode::Combine.
//
// The defaults follow one rule set everywhere: numbers and enumerations by value; Ref<> by
// Object::Equals, Object::GetHashCode and Object::CompareTo, none being equal to none and
// ordered first; tuples and pairs member by member; value records by their own operator== and
// GetHashCode(). Comparer<T>::Create(comparison) makes a comparer from a Comparison delegate;
// comparing with one made from a none delegate throws NullReferenceError.
//
// Comparers are immutable and may be used from any thread. Default() objects live until the
// process ends.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/core/Delegate.h"
#include "platform/core/Object.h"

namespace platform::core {

namespace detail {

template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {};

template <typename T>
struct IsTupleLike : std::false_type {};
template <typename... T>
struct IsTupleLike<std::tuple<T...>> : std::true_type {};
template <typename A, typename B>
struct IsTupleLike<std::pair<A, B>> : std::true_type {};

inline std::size_t Mix(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

}  // namespace detail

template <typename T>
struct Hasher;

namespace detail {
template <typename... T>
std::size_t MixAll(const T&... values) noexcept {
    std::size_t seed = 0;
    ((seed = Mix(seed, Hasher<T>{}(values))), ...);
    return seed;
}
}  // namespace detail

template <typename T>
concept ValueRecord = requires(const T& value) {
    { value == value } -> std::convertible_to<bool>;
    { value.GetHashCode() } -> std::convertible_to<std::size_t>;
};

// Equality and hash by the rules above, as the hash containers' functors.
template <typename T>
struct Equality;

namespace detail {
template <typename T, std::size_t... I>
bool TupleEquals(const T& a, const T& b, std::index_sequence<I...>) {
    return (Equality<std::remove_cvref_t<std::tuple_element_t<I, T>>>{}(std::get<I>(a), std::get<I>(b)) &&
            ...);
}
}  // namespace detail

template <typename T>
struct Equality {
    bool operator()(const T& a, const T& b) const noexcept {
        if constexpr (detail::IsRef<T>::value) {
            if (!a || !b) return a.Get() == b.Get();
            return a->Equals(*b);
        } else if constexpr (detail::IsTupleLike<T>::value) {
            return detail::TupleEquals(a, b, std::make_index_sequence<std::tuple_size_v<T>>{});
        } else {
            return a == b;
        }
    }
};

template <typename T>
struct Hasher {
    std::size_t operator()(const T& value) const noexcept {
        if constexpr (detail::IsRef<T>::value) {
            return value ? value->GetHashCode() : 0;
        } else if constexpr (detail::IsTupleLike<T>::value) {
            return std::apply([](const auto&... parts) { return detail::MixAll(parts...); }, value);
        } else if constexpr (ValueRecord<T>) {
            return value.GetHashCode();
        } else {
            return std::hash<T>{}(value);
        }
    }
};

// The default order: <0, 0 or >0; tuples and pairs member by member.
template <typename T>
struct IsDefaultOrdered : std::bool_constant<detail::IsRef<T>::value || std::three_way_comparable<T>> {};
template <typename A, typename B>
struct IsDefaultOrdered<std::pair<A, B>>
    : std::bool_constant<IsDefaultOrdered<A>::value && IsDefaultOrdered<B>::value> {};
template <typename... T>
struct IsDefaultOrdered<std::tuple<T...>> : std::bool_constant<(IsDefaultOrdered<T>::value && ...)> {};
template <typename T>
concept DefaultOrdered = IsDefaultOrdered<T>::value;

template <DefaultOrdered T>
std::int32_t CompareByDefault(const T& a, const T& b);

namespace detail {
template <typename T, std::size_t... I>
std::int32_t TupleCompare(const T& a, const T& b, std::index_sequence<I...>) {
    std::int32_t order = 0;
    ((order = order != 0 ? order : CompareByDefault(std::get<I>(a), std::get<I>(b))), ...);
    return order;
}
}  // namespace detail

template <DefaultOrdered T>
std::int32_t CompareByDefault(const T& a, const T& b) {
    if constexpr (detail::IsRef<T>::value) {
        if (!a || !b) return a ? 1 : (b ? -1 : 0);
        return a->CompareTo(*b);
    } else if constexpr (detail::IsTupleLike<T>::value) {
        return detail::TupleCompare(a, b, std::make_index_sequence<std::tuple_size_v<T>>{});
    } else {
        const auto order = a <=> b;
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
}

template <typename T>
class Comparer;
template <typename T>
class EqualityComparer;

namespace detail {
template <typename T>
struct DefaultComparer;
template <typename T>
struct ComparisonComparer;
template <typename T>
struct DefaultEqualityComparer;
}  // namespace detail

template <typename T>
class Comparer : public Object {
public:
    virtual std::int32_t Compare(const T& a, const T& b) const = 0;

    static const Comparer& Default() requires DefaultOrdered<T> {
        static const detail::DefaultComparer<T> instance;
        return instance;
    }
    static Ref<Comparer> Create(Comparison<T> comparison) {
        return Ref<Comparer>(new detail::ComparisonComparer<T>(std::move(comparison)));
    }
};

template <typename T>
class EqualityComparer : public Object {
public:
    virtual bool Equals(const T& a, const T& b) const = 0;
    virtual std::size_t GetHashCode(const T& value) const = 0;

    static const EqualityComparer& Default() {
        static const detail::DefaultEqualityComparer<T> instance;
        return instance;
    }
};

namespace detail {

template <typename T>
struct DefaultComparer final : Comparer<T> {
    std::int32_t Compare(const T& a, const T& b) const override { return CompareByDefault(a, b); }
};

template <typename T>
struct ComparisonComparer final : Comparer<T> {
    explicit ComparisonComparer(Comparison<T> comparison) : Function(std::move(comparison)) {}
    std::int32_t Compare(const T& a, const T& b) const override { return Function(a, b); }
    Comparison<T> Function;
};

template <typename T>
struct DefaultEqualityComparer final : EqualityComparer<T> {
    bool Equals(const T& a, const T& b) const override { return Equality<T>{}(a, b); }
    std::size_t GetHashCode(const T& value) const override { return Hasher<T>{}(value); }
};

}  // namespace detail

struct HashCode {
    // One hash of several values, each hashed by Hasher.
    template <typename... T>
    static std::size_t Combine(const T&... values) {
        return detail::MixAll(values...);
    }
};

}  // namespace platform::core
