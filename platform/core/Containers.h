// The collection types: the standard containers under the names the game's code uses, the key
// and value views of a map, the items of the queue and stack adaptors, and the boxed enumerator.
//
// List is std::vector, Set and Map are the hash containers with the default equality of
// Comparer.h (so a Ref key compares by Object::Equals), Queue and Stack are the standard
// adaptors over std::deque. ItemsOf(queue) enumerates a queue from front to back and a stack
// from bottom to top, without taking anything out. An Entry is the key and value pair that a
// map enumerates, as a value of its own (the map's own element has a const key).
//
// IEnumerator<T> is an enumerator as an object: Box(range) makes one that walks a range which
// must outlive it. MoveNext() steps to the next item and says whether there is one; Current()
// is that item. Not thread safe; containers follow the standard library's rules.
#pragma once

#include <deque>
#include <iterator>
#include <queue>
#include <ranges>
#include <stack>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/Comparer.h"
#include "platform/core/Object.h"

namespace platform::core {

template <typename T>
using List = std::vector<T>;
template <typename T>
using Set = std::unordered_set<T, Hasher<T>, Equality<T>>;
template <typename K, typename V>
using Map = std::unordered_map<K, V, Hasher<K>, Equality<K>>;
template <typename T>
using Queue = std::queue<T>;
template <typename T>
using Stack = std::stack<T>;
template <typename K, typename V>
using Entry = std::pair<K, V>;

// The keys or the values of a map, as a range over the map (which must outlive it).
template <typename MapType, bool Keys>
class MapView {
public:
    using Item = std::conditional_t<Keys, const typename MapType::key_type, typename MapType::mapped_type>;
    class Iterator {
    public:
        using value_type = std::remove_const_t<Item>;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        explicit Iterator(typename MapType::const_iterator at) : _at(at) {}
        const value_type& operator*() const {
            if constexpr (Keys)
                return _at->first;
            else
                return _at->second;
        }
        Iterator& operator++() {
            ++_at;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++_at;
            return before;
        }
        bool operator==(const Iterator& other) const { return _at == other._at; }

    private:
        typename MapType::const_iterator _at;
    };

    using const_iterator = Iterator;
    explicit MapView(const MapType& map) noexcept : _map(&map) {}
    Iterator begin() const { return Iterator(_map->begin()); }
    Iterator end() const { return Iterator(_map->end()); }
    std::size_t size() const noexcept { return _map->size(); }

private:
    const MapType* _map;
};

template <typename MapType>
MapView<MapType, true> KeysOf(const MapType& map) noexcept {
    return MapView<MapType, true>(map);
}
template <typename MapType>
MapView<MapType, false> ValuesOf(const MapType& map) noexcept {
    return MapView<MapType, false>(map);
}

// The stored items of a queue or a stack, oldest first.
template <typename Adaptor>
const typename Adaptor::container_type& ItemsOf(const Adaptor& adaptor) noexcept {
    struct Access : Adaptor {
        static const typename Adaptor::container_type& Items(const Adaptor& from) noexcept {
            return from.*(&Access::c);
        }
    };
    return Access::Items(adaptor);
}

// An enumerator of any kind, as the frame-loop awaiter of enumerators takes it.
class IEnumerator : public Object {
public:
    virtual bool MoveNext() = 0;
};

template <typename T>
class IEnumeratorOf : public IEnumerator {
public:
    // The item MoveNext() stepped to; throws std::logic_error before the first or after the last.
    virtual const T& Current() const = 0;
};

template <typename Iterator>
class RangeEnumerator final : public IEnumeratorOf<std::iter_value_t<Iterator>> {
public:
    RangeEnumerator(Iterator first, Iterator last) : _next(first), _last(last) {}
    bool MoveNext() override {
        if (_next == _last) {
            _current = _last;
            return false;
        }
        _current = _next++;
        _started = true;
        return true;
    }
    const std::iter_value_t<Iterator>& Current() const override {
        if (!_started || _current == _last) throw std::logic_error("the enumerator is not on an item");
        return *_current;
    }

private:
    Iterator _next;
    Iterator _last;
    Iterator _current = _last;
    bool _started = false;
};

// An enumerator object over `range`, which must outlive it.
template <typename Range>
Ref<IEnumeratorOf<std::iter_value_t<typename Range::const_iterator>>> Box(const Range& range) {
    using Iterator = typename Range::const_iterator;
    return Ref<IEnumeratorOf<std::iter_value_t<Iterator>>>(
        new RangeEnumerator<Iterator>(range.begin(), range.end()));
}

}  // namespace platform::core
