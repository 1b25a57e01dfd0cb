// Delegate<R(A...)>: a callable reference to a function bound to a target object.
//
// A delegate is two pointers: a Ref to its target (none for a free function) and a plain
// function that receives the target. It is copied by reference (copies call the same target),
// compares equal when target and function are the same, and is none when empty. Invoking a
// none delegate throws NullReferenceError. Bind<&Type::Method>(target) binds a member function;
// FromCallable(f) wraps any callable (a lambda with its captures) in a target object.
//
// Action, Predicate, Comparison and EventHandler name the common shapes; they are the same
// delegate types, so for example Predicate<int32_t> and Delegate<bool(int32_t)> are one type.
// A delegate is as thread safe as its target: copying and invoking from several threads is fine
// when the target allows it.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/core/Object.h"

namespace platform::core {

template <typename Signature>
class Delegate;

template <typename R, typename... A>
class Delegate<R(A...)> {
public:
    using Function = R (*)(Object* target, A... arguments);

    Delegate() noexcept = default;
    Delegate(std::nullptr_t) noexcept {}
    Delegate(Ref<> target, Function function) noexcept : _target(std::move(target)), _function(function) {}

    // A delegate calling `Method` on `target`.
    template <auto Method, typename Target>
    static Delegate Bind(Ref<Target> target) {
        return Delegate(Ref<>(std::move(target)), &CallMember<Method, Target>);
    }
    // A delegate calling `callable`, which it keeps alive in its target.
    template <typename Callable>
    static Delegate FromCallable(Callable callable) {
        return Delegate(MakeRef<CallableTarget<Callable>>(std::move(callable)), &CallCallable<Callable>);
    }

    // Throws NullReferenceError when the delegate is none; otherwise what the function throws.
    R operator()(A... arguments) const {
        if (!_function) throw NullReferenceError("the delegate is none");
        return _function(_target.Get(), std::forward<A>(arguments)...);
    }

    explicit operator bool() const noexcept { return _function != nullptr; }
    const Ref<>& Target() const noexcept { return _target; }
    bool operator==(const Delegate& other) const noexcept {
        return _target == other._target && _function == other._function;
    }

private:
    template <typename Callable>
    struct CallableTarget final : Object {
        explicit CallableTarget(Callable callable) : Function(std::move(callable)) {}
        Callable Function;
    };

    template <auto Method, typename Target>
    static R CallMember(Object* target, A... arguments) {
        return (static_cast<Target*>(target)->*Method)(std::forward<A>(arguments)...);
    }
    template <typename Callable>
    static R CallCallable(Object* target, A... arguments) {
        return static_cast<CallableTarget<Callable>*>(target)->Function(std::forward<A>(arguments)...);
    }

    Ref<> _target;
    Function _function = nullptr;
};

template <typename... A>
using Action = Delegate<void(A...)>;
template <typename T>
using Predicate = Delegate<bool(T)>;
// Orders two values: <0, 0 or >0.
template <typename T>
using Comparison = Delegate<std::int32_t(const T&, const T&)>;
// Takes the sender and the event's argument.
template <typename T>
using EventHandler = Delegate<void(Ref<>, T)>;

}  // namespace platform::core
