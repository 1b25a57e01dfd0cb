// How one instantiation of a standard container is named in full: the container, and the
// implementation classes and iterator operators of the standard library of our toolchain that
// a game module compiled without instantiations of its own calls into.
//
// Each macro takes CATALOGUE_EXPLICIT, either `template` (an explicit instantiation definition, in the
// host module that carries the family) or `extern template` (the declaration game modules see),
// so that both are always written from the same list.
#pragma once

#include <deque>
#include <queue>
#include <ranges>
#include <span>
#include <stack>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/Comparer.h"
#include "platform/core/Containers.h"

namespace game::catalogue::detail {
// Lets a type with commas in it pass through the macros below as one argument: TYPE(void(X)).
template <typename T>
struct Unwrap;
template <typename T>
struct Unwrap<void(T)> {
    using Type = T;
};
// The hash-table traits of the set and map kinds (no cached hash codes: the hashers are cheap).
using SetTraits = std::__detail::_Hashtable_traits<false, true, true>;
using MapTraits = std::__detail::_Hashtable_traits<false, false, true>;
}  // namespace game::catalogue::detail

// An iterator over T of the contiguous containers, with the comparisons a loop uses.
#define CATALOGUE_NORMAL_ITERATOR(POINTER, CONTAINER)                                 \
    CATALOGUE_EXPLICIT class __gnu_cxx::__normal_iterator<POINTER, CONTAINER>;        \
    CATALOGUE_EXPLICIT bool __gnu_cxx::operator==                                     \
        <POINTER, CONTAINER>(const __gnu_cxx::__normal_iterator<POINTER, CONTAINER>&, \
                             const __gnu_cxx::__normal_iterator<POINTER, CONTAINER>&);

// The parts of std::vector<T> that any element type allows (T may be move-only).
#define CATALOGUE_VECTOR_CORE(T)                                       \
    CATALOGUE_EXPLICIT struct std::_Vector_base<T, std::allocator<T>>; \
    CATALOGUE_EXPLICIT class std::allocator<T>;                        \
    CATALOGUE_EXPLICIT class std::__new_allocator<T>;                  \
    CATALOGUE_NORMAL_ITERATOR(T*, std::vector<T>)                      \
    CATALOGUE_NORMAL_ITERATOR(const T*, std::vector<T>)

// std::vector<T> whole, for copyable T.
#define CATALOGUE_VECTOR(T)                  \
    CATALOGUE_EXPLICIT class std::vector<T>; \
    CATALOGUE_VECTOR_CORE(T)

// std::vector<T> for move-only T: the members a list of tasks uses.
#define CATALOGUE_VECTOR_OF_MOVABLE(T)                                                        \
    CATALOGUE_EXPLICIT std::vector<T>::~vector();                                             \
    CATALOGUE_EXPLICIT std::vector<T>::iterator std::vector<T>::begin() noexcept;             \
    CATALOGUE_EXPLICIT std::vector<T>::iterator std::vector<T>::end() noexcept;               \
    CATALOGUE_EXPLICIT std::vector<T>::const_iterator std::vector<T>::begin() const noexcept; \
    CATALOGUE_EXPLICIT std::vector<T>::const_iterator std::vector<T>::end() const noexcept;   \
    CATALOGUE_EXPLICIT std::vector<T>::size_type std::vector<T>::size() const noexcept;       \
    CATALOGUE_EXPLICIT void std::vector<T>::push_back(T&&);                                   \
    CATALOGUE_EXPLICIT void std::vector<T>::reserve(std::vector<T>::size_type);               \
    CATALOGUE_EXPLICIT void std::vector<T>::clear() noexcept;                                 \
    CATALOGUE_VECTOR_CORE(T)

// The hash table under a Set<T> or a Map<K, V>: VALUE is the node's value, EXTRACT takes the
// key out of it, TRAITS and CONSTANT are those of the container kind.
#define CATALOGUE_HASHTABLE_ARGS(K, VALUE, EXTRACT, TRAITS)                                           \
    K, VALUE, std::allocator<VALUE>, EXTRACT, platform::core::Equality<K>, platform::core::Hasher<K>, \
        std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash,                       \
        std::__detail::_Prime_rehash_policy, TRAITS

#define CATALOGUE_HASHTABLE(K, VALUE, EXTRACT, TRAITS, CONSTANT)                                             \
    CATALOGUE_EXPLICIT class std::_Hashtable<CATALOGUE_HASHTABLE_ARGS(K, VALUE, EXTRACT, TRAITS)>;           \
    CATALOGUE_EXPLICIT struct std::__detail::_Insert_base<CATALOGUE_HASHTABLE_ARGS(K, VALUE, EXTRACT,        \
                                                                                   TRAITS)>;                 \
    CATALOGUE_EXPLICIT struct std::__detail::_Insert<CATALOGUE_HASHTABLE_ARGS(K, VALUE, EXTRACT, TRAITS)>;   \
    CATALOGUE_EXPLICIT struct std::__detail::_Rehash_base<CATALOGUE_HASHTABLE_ARGS(K, VALUE, EXTRACT,        \
                                                                                   TRAITS)>;                 \
    CATALOGUE_EXPLICIT struct std::__detail::_Equality<CATALOGUE_HASHTABLE_ARGS(K, VALUE, EXTRACT, TRAITS)>; \
    CATALOGUE_EXPLICIT struct std::__detail::_Hashtable_base<                                                \
        K, VALUE, EXTRACT, platform::core::Equality<K>, platform::core::Hasher<K>,                           \
        std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, TRAITS>;                     \
    CATALOGUE_EXPLICIT struct std::__detail::_Hashtable_alloc<                                               \
        std::allocator<std::__detail::_Hash_node<VALUE, false>>>;                                            \
    CATALOGUE_EXPLICIT struct std::__detail::_Hashtable_ebo_helper<                                          \
        0, std::allocator<std::__detail::_Hash_node<VALUE, false>>, true>;                                   \
    CATALOGUE_EXPLICIT struct std::__detail::_Node_iterator<VALUE, CONSTANT, false>;                         \
    CATALOGUE_EXPLICIT struct std::__detail::_Node_const_iterator<VALUE, CONSTANT, false>;                   \
    CATALOGUE_EXPLICIT struct std::__detail::_Node_iterator_base<VALUE, false>;

// The hash-table parts that depend on the key type alone.
#define CATALOGUE_HASH_KEY(K)                                                                             \
    CATALOGUE_EXPLICIT struct std::__detail::_Hashtable_ebo_helper<0, platform::core::Equality<K>, true>; \
    CATALOGUE_EXPLICIT struct std::__detail::_Hashtable_ebo_helper<1, platform::core::Hasher<K>, true>;

#define CATALOGUE_SET(T)                                                                                    \
    CATALOGUE_EXPLICIT class std::unordered_set<T, platform::core::Hasher<T>, platform::core::Equality<T>>; \
    CATALOGUE_HASHTABLE(T, T, std::__detail::_Identity, ::game::catalogue::detail::SetTraits, true)

#define CATALOGUE_SET_TYPE(T) ::game::catalogue::detail::Unwrap<void(platform::core::Set<T>)>::Type
#define CATALOGUE_MAP_TYPE(K, V) ::game::catalogue::detail::Unwrap<void(platform::core::Map<K, V>)>::Type
#define CATALOGUE_KEYS_TYPE(K, V) \
    ::game::catalogue::detail::Unwrap<void(platform::core::MapView<platform::core::Map<K, V>, true>)>::Type
#define CATALOGUE_VALUES_TYPE(K, V) \
    ::game::catalogue::detail::Unwrap<void(platform::core::MapView<platform::core::Map<K, V>, false>)>::Type
#define CATALOGUE_MAP_VALUE(K, V) ::game::catalogue::detail::Unwrap<void(std::pair<const K, V>)>::Type
#define CATALOGUE_MAP(K, V)                                                               \
    CATALOGUE_EXPLICIT class std::unordered_map<K, V, platform::core::Hasher<K>,          \
                                                platform::core::Equality<K>>;             \
    CATALOGUE_EXPLICIT struct std::__detail::_Map_base<                                   \
        CATALOGUE_HASHTABLE_ARGS(K, CATALOGUE_MAP_VALUE(K, V), std::__detail::_Select1st, \
                                 ::game::catalogue::detail::MapTraits),                   \
        true>;                                                                            \
    CATALOGUE_HASHTABLE(K, CATALOGUE_MAP_VALUE(K, V), std::__detail::_Select1st,          \
                        ::game::catalogue::detail::MapTraits, false)

#define CATALOGUE_DEQUE(T)                                           \
    CATALOGUE_EXPLICIT class std::deque<T>;                          \
    CATALOGUE_EXPLICIT class std::_Deque_base<T, std::allocator<T>>; \
    CATALOGUE_EXPLICIT struct std::_Deque_iterator<T, T&, T*>;       \
    CATALOGUE_EXPLICIT struct std::_Deque_iterator<T, const T&, const T*>;

// The adaptors, their default constructors (templates of their own) and their items.
#define CATALOGUE_ADAPTOR(ADAPTOR, T)                                                 \
    CATALOGUE_EXPLICIT class std::ADAPTOR<T>;                                         \
    CATALOGUE_EXPLICIT std::ADAPTOR<T>::ADAPTOR();                                    \
    CATALOGUE_EXPLICIT const std::deque<T>& platform::core::ItemsOf<std::ADAPTOR<T>>( \
        const std::ADAPTOR<T>&) noexcept;
#define CATALOGUE_QUEUE(T) CATALOGUE_ADAPTOR(queue, T)
#define CATALOGUE_STACK(T) CATALOGUE_ADAPTOR(stack, T)

#define CATALOGUE_SPAN(T)                  \
    CATALOGUE_EXPLICIT class std::span<T>; \
    CATALOGUE_NORMAL_ITERATOR(T*, std::span<T>)
