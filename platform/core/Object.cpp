/*
 * Supplies Object's default text and its refusal to order, both naming the dynamic type through
 * one helper.
 */
#include "platform/core/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace platform::core {

namespace {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // The demangled buffer comes from malloc, so it is released with std::free, not delete.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

Object::~Object() = default;

std::string Object::ToString() const { return TypeName(typeid(*this)); }

std::int32_t Object::CompareTo(const Object&) const {
    throw std::invalid_argument("objects of type " + TypeName(typeid(*this)) + " have no order");
}

}  // namespace platform::core
