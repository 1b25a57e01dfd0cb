// Argument: one argument of a Java call, as the call passes it.
//
// The argument's C++ type fixes its Java type, and so the method's JNI signature: a text
// (std::string, std::string_view, a C string) is a java.lang.String, a std::int32_t is an int,
// a JavaObject is an object of the type its handle was declared with. Any other type is refused
// at compile time rather than converted on the quiet (a bool or a 64-bit count into an int).
//
// An Argument only refers to its value: it must not outlive the text or handle it was made from.
// Arguments are made on the stack by the call templates, so a call allocates no argument list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::java {

class JavaObject;

class Argument {
public:
    enum class Kind { Text, Int, Object };

    Argument(std::string_view text) noexcept : _kind(Kind::Text), _text(text) {}
    Argument(const std::string& text) noexcept : Argument(std::string_view(text)) {}
    Argument(const char* text) noexcept : Argument(std::string_view(text)) {}
    Argument(std::int32_t number) noexcept : _kind(Kind::Int), _number(number) {}
    Argument(const JavaObject& object) noexcept : _kind(Kind::Object), _object(&object) {}
    template <typename T>
    Argument(const T&) = delete;

    Kind GetKind() const noexcept { return _kind; }
    std::string_view Text() const noexcept { return _text; }
    std::int32_t Number() const noexcept { return _number; }
    const JavaObject& Object() const noexcept { return *_object; }

private:
    Kind _kind;
    std::string_view _text;
    std::int32_t _number = 0;
    const JavaObject* _object = nullptr;
};

}  // namespace platform::java
