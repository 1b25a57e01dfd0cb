// Query operators over spans: the small set the game's code uses, each eager.
//
// Each operator takes a std::span of the elements and, where it needs one, a delegate; those
// that yield a sequence yield a new List. Selectors and keys are Delegate<K(E)>, predicates
// Predicate<E>, indexed predicates Delegate<bool(E, int32_t)>. Orderings use the default order
// of Comparer.h and are stable. Sum adds in 32 bits and throws std::overflow_error past them.
// First, Last and Min on an empty span throw std::invalid_argument ("the sequence has no
// elements"), except that Min of references yields none then; FirstOrDefault yields the zero
// value. ToMap throws std::invalid_argument on a repeated key. A none delegate throws
// NullReferenceError when it is needed. Pure functions: any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/core/Comparer.h"
#include "platform/core/Containers.h"
#include "platform/core/Delegate.h"

namespace platform::core::query {

namespace detail {
[[noreturn]] inline void ThrowEmpty() { throw std::invalid_argument("the sequence has no elements"); }
inline std::int32_t Add(std::int32_t a, std::int32_t b) {
    std::int32_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) throw std::overflow_error("the sum does not fit in 32 bits");
    return sum;
}
}  // namespace detail

template <typename E>
E Aggregate(std::span<const E> source, Delegate<E(E, E)> function) {
    if (source.empty()) detail::ThrowEmpty();
    E result = source.front();
    for (std::size_t i = 1; i < source.size(); ++i) result = function(result, source[i]);
    return result;
}
template <typename E, typename A>
A Aggregate(std::span<const E> source, A seed, Delegate<A(A, E)> function) {
    for (const E& element : source) seed = function(seed, element);
    return seed;
}

template <typename E>
bool All(std::span<const E> source, Predicate<E> predicate) {
    for (const E& element : source)
        if (!predicate(element)) return false;
    return true;
}
template <typename E>
bool Any(std::span<const E> source) noexcept {
    return !source.empty();
}
template <typename E>
bool Any(std::span<const E> source, Predicate<E> predicate) {
    for (const E& element : source)
        if (predicate(element)) return true;
    return false;
}
template <typename E>
bool Contains(std::span<const E> source, const E& value) {
    for (const E& element : source)
        if (Equality<E>{}(element, value)) return true;
    return false;
}
template <typename E>
std::int32_t Count(std::span<const E> source) noexcept {
    return static_cast<std::int32_t>(source.size());
}
template <typename E>
std::int32_t Count(std::span<const E> source, Predicate<E> predicate) {
    std::int32_t count = 0;
    for (const E& element : source) count += predicate(element) ? 1 : 0;
    return count;
}

template <typename E>
E First(std::span<const E> source) {
    if (source.empty()) detail::ThrowEmpty();
    return source.front();
}
template <typename E>
E First(std::span<const E> source, Predicate<E> predicate) {
    for (const E& element : source)
        if (predicate(element)) return element;
    detail::ThrowEmpty();
}
template <typename E>
E FirstOrDefault(std::span<const E> source) {
    return source.empty() ? E{} : source.front();
}
template <typename E>
E FirstOrDefault(std::span<const E> source, Predicate<E> predicate) {
    for (const E& element : source)
        if (predicate(element)) return element;
    return E{};
}
template <typename E>
E Last(std::span<const E> source) {
    if (source.empty()) detail::ThrowEmpty();
    return source.back();
}
template <typename E>
E Last(std::span<const E> source, Predicate<E> predicate) {
    for (std::size_t i = source.size(); i-- > 0;)
        if (predicate(source[i])) return source[i];
    detail::ThrowEmpty();
}

template <typename E>
E Min(std::span<const E> source) {
    if (source.empty()) {
        if constexpr (core::detail::IsRef<E>::value) return E{};
        detail::ThrowEmpty();
    }
    E result = source.front();
    for (const E& element : source.subspan(1))
        if (CompareByDefault(element, result) < 0) result = element;
    return result;
}
std::int32_t Min(std::span<const std::int32_t> source);
template <typename E>
std::int32_t Min(std::span<const E> source, Delegate<std::int32_t(E)> selector) {
    if (source.empty()) detail::ThrowEmpty();
    std::int32_t result = selector(source.front());
    for (const E& element : source.subspan(1)) result = std::min(result, selector(element));
    return result;
}

template <typename E>
List<E> Reverse(std::span<const E> source) {
    return List<E>(source.rbegin(), source.rend());
}
// Reverses the elements where they are.
template <typename E>
void ReverseInPlace(std::span<E> elements) noexcept {
    std::reverse(elements.begin(), elements.end());
}

template <typename E, typename K>
List<E> OrderBy(std::span<const E> source, Delegate<K(E)> key) {
    std::vector<std::pair<K, std::size_t>> keys;
    keys.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) keys.emplace_back(key(source[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return CompareByDefault(a.first, b.first) < 0; });
    List<E> ordered;
    ordered.reserve(source.size());
    for (const auto& entry : keys) ordered.push_back(source[entry.second]);
    return ordered;
}
template <typename E, typename R>
List<R> Select(std::span<const E> source, Delegate<R(E)> selector) {
    List<R> selected;
    selected.reserve(source.size());
    for (const E& element : source) selected.push_back(selector(element));
    return selected;
}

std::int32_t Sum(std::span<const std::int32_t> source);
template <typename E>
std::int32_t Sum(std::span<const E> source, Delegate<std::int32_t(E)> selector) {
    std::int32_t sum = 0;
    for (const E& element : source) sum = detail::Add(sum, selector(element));
    return sum;
}

template <typename E, typename K>
Map<K, E> ToMap(std::span<const E> source, Delegate<K(E)> key) {
    Map<K, E> map;
    for (const E& element : source)
        if (!map.emplace(key(element), element).second)
            throw std::invalid_argument("the key is already in the map");
    return map;
}
template <typename E, typename K, typename V>
Map<K, V> ToMap(std::span<const E> source, Delegate<K(E)> key, Delegate<V(E)> value) {
    Map<K, V> map;
    for (const E& element : source)
        if (!map.emplace(key(element), value(element)).second)
            throw std::invalid_argument("the key is already in the map");
    return map;
}
template <typename E>
List<E> ToList(std::span<const E> source) {
    return List<E>(source.begin(), source.end());
}

template <typename E>
List<E> Where(std::span<const E> source, Predicate<E> predicate) {
    List<E> kept;
    for (const E& element : source)
        if (predicate(element)) kept.push_back(element);
    return kept;
}
template <typename E>
List<E> Where(std::span<const E> source, Delegate<bool(E, std::int32_t)> predicate) {
    List<E> kept;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (predicate(source[i], static_cast<std::int32_t>(i))) kept.push_back(source[i]);
    return kept;
}

// The integers start, start + 1, ... (count of them); throws std::invalid_argument for a
// negative count or one that runs past the 32-bit range.
List<std::int32_t> Range(std::int32_t start, std::int32_t count);
template <typename E>
List<E> TakeWhile(std::span<const E> source, Predicate<E> predicate) {
    List<E> taken;
    for (const E& element : source) {
        if (!predicate(element)) break;
        taken.push_back(element);
    }
    return taken;
}
template <typename E>
List<E> Skip(std::span<const E> source, std::int32_t count) {
    const std::size_t skipped =
        count <= 0 ? 0 : std::min<std::size_t>(source.size(), static_cast<std::size_t>(count));
    return List<E>(source.begin() + static_cast<std::ptrdiff_t>(skipped), source.end());
}

}  // namespace platform::core::query
