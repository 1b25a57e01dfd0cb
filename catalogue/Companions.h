// The catalogue's companion types: two enumerations that stand for every enumeration of their
// storage width, a comparer that finds every pair equal, and a state machine that does nothing.
//
// They exist to be type arguments and instances of the catalogue's entries. Immutable; any
// thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/Comparer.h"

namespace game::catalogue {

enum class ByteEnum : std::uint8_t { A = 0, B = 1 };
enum class IntEnum : std::int32_t { A = 0, B = 1 };

std::string_view ToString(ByteEnum value) noexcept;
std::string_view ToString(IntEnum value) noexcept;

template <typename T>
class MyComparer : public platform::core::Comparer<T> {
public:
    MyComparer() = default;
    std::int32_t Compare(const T&, const T&) const override { return 0; }
};

// A resumable state machine in the shape a compiler makes one: a step operation and one that
// receives the machine's own boxed copy. Both do nothing.
class MyStateMachine : public platform::core::Object {
public:
    MyStateMachine() = default;
    void MoveNext() {}
    void SetStateMachine(const platform::core::Ref<>&) {}
};

}  // namespace game::catalogue
