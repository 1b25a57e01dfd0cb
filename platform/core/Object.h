// Object and Ref: the root of the reference types and the one handle that holds any of them.
//
// A Ref is one pointer wide and shares ownership of an Object through the count that the object
// carries itself, so one compiled instantiation over Ref<> (a list, a map, a delegate, a query)
// serves every reference type: a game class derived from Object goes into the same List<Ref<>>
// as any other. Ref<T> is the typed form of the same handle and converts to Ref<> for free;
// As<T>() converts back and yields none when the object is of another type.
//
// The count is atomic, so handles may be copied and dropped on any thread; the object itself is
// not made thread safe by that. A Ref compares by identity (the same object); EqualityComparer
// and the hash containers compare by Object::Equals, as value-like objects expect.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::core {

// Raised where a none handle (or none delegate) is used as if it held something.
class NullReferenceError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class Object {
public:
    Object() = default;
    Object(const Object&) noexcept : Object() {}
    Object& operator=(const Object&) noexcept { return *this; }
    virtual ~Object();

    // A short text for logs and formatting; the type's name unless a type says more.
    virtual std::string ToString() const;
    // Value equality for the hash containers and equality comparers; identity by default.
    virtual bool Equals(const Object& other) const noexcept { return this == &other; }
    virtual std::size_t GetHashCode() const noexcept { return std::hash<const void*>{}(this); }
    // Ordering for the default comparer and the ordering query operators. On success returns
    // <0, 0 or >0; a type without an order throws std::invalid_argument (the default).
    virtual std::int32_t CompareTo(const Object& other) const;

private:
    template <typename T>
    friend class Ref;
    mutable std::atomic<std::int32_t> _references{0};
};

template <typename T = Object>
class Ref {
    static_assert(std::is_base_of_v<Object, T>, "Ref holds objects derived from Object");

public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(T* object) noexcept : _object(object) { Retain(); }
    Ref(const Ref& other) noexcept : _object(other._object) { Retain(); }
    Ref(Ref&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
    noexcept : _object(other.Get()) { Retain(); }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(Ref<U>&& other)
    noexcept : _object(other.Detach()) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(_object, other._object);
        return *this;
    }
    ~Ref() { Release(); }

    T* Get() const noexcept { return _object; }
    // Throws NullReferenceError when the handle is none.
    T& operator*() const { return *Checked(); }
    T* operator->() const { return Checked(); }
    explicit operator bool() const noexcept { return _object != nullptr; }

    // The same object as a U, or none when it is not one.
    template <typename U>
    Ref<U> As() const noexcept {
        return Ref<U>(dynamic_cast<U*>(_object));
    }

    bool operator==(const Ref& other) const noexcept { return _object == other._object; }

private:
    template <typename U>
    friend class Ref;

    // Gives up the handle's share without releasing it, for the conversions between handles.
    T* Detach() noexcept { return std::exchange(_object, nullptr); }
    T* Checked() const {
        if (!_object) throw NullReferenceError("the object reference is none");
        return _object;
    }
    void Retain() const noexcept {
        if (_object) _object->_references.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept {
        T* object = std::exchange(_object, nullptr);
        if (object && object->_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
    }

    T* _object = nullptr;
};

// The default value of a type argument: none for a handle, zero for a number.
template <typename T>
T CreateInstance() {
    return T{};
}

template <typename T, typename... Args>
Ref<T> MakeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace platform::core

template <typename T>
struct std::hash<platform::core::Ref<T>> {
    std::size_t operator()(const platform::core::Ref<T>& ref) const noexcept {
        return std::hash<const void*>{}(ref.Get());
    }
};
