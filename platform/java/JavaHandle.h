// Handles on Java classes and objects, and calls by method name.
//
// A handle holds a JNI global reference and releases it when it is destroyed, or earlier with
// Release(), so the owner picks the order in which its handles go. Handles are move-only; a
// moved-from or released handle is null. A null JavaObject can still carry its declared type,
// so it can be passed where that type is expected (as Java's null).
//
// Calls name the method and pass the arguments; the JNI signature is derived from the C++ types
// of the arguments (platform/java/JavaArgument.h) and of the result: Call returns nothing,
// CallInt an int, CallText a String (none for null), CallObject an object of the declared type
// `JavaType`, which the returned handle keeps. The static forms on JavaClass do the same for
// static methods.
//
// On success a call returns the Java method's result. On failure it throws JavaException when
// the lookup or the method threw (a missing method is java.lang.NoSuchMethodError, a missing
// class java.lang.ClassNotFoundException), JavaBridgeError when there is no VM ("no Java
// bridge"), the thread is not attached or the target is null.
//
// Thread: the main thread (any attached thread works); handles may be released from any thread.
// A HandleObserver sees every global reference taken and released, for diagnostics and tests.
#pragma once

#include <jni.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/java/JavaArgument.h"

namespace platform::java {

// The declared Java type of an object result or field, e.g. JavaType{"android.content.Intent"}.
struct JavaType {
    std::string_view Name;
};

enum class HandleKind { Object, Class };

class HandleObserver {
public:
    virtual ~HandleObserver() = default;
    // `typeName` in JNI's form ("android/app/Activity"); for a class, the class it names.
    virtual void Acquired(HandleKind kind, std::string_view typeName) = 0;
    virtual void Released(HandleKind kind, std::string_view typeName) = 0;
};

// Installs the observer (null removes it). It must outlive its installation and be thread safe.
void SetHandleObserver(HandleObserver* observer) noexcept;

// "android.app.Activity" and "android/app/Activity" both give "android/app/Activity".
std::string ToInternalName(std::string_view javaName);

class JavaRef {
public:
    JavaRef(const JavaRef&) = delete;
    JavaRef& operator=(const JavaRef&) = delete;
    JavaRef(JavaRef&& other) noexcept;
    JavaRef& operator=(JavaRef&& other) noexcept;
    ~JavaRef() { Release(); }

    // Deletes the global reference now; the handle is null afterwards. Safe to call twice.
    void Release() noexcept;
    bool IsNull() const noexcept { return _reference == nullptr; }
    jobject Get() const noexcept { return _reference; }
    // In JNI's form; for a class handle, the class it names.
    const std::string& TypeName() const noexcept { return _typeName; }

protected:
    JavaRef(HandleKind kind) noexcept : _kind(kind) {}
    // Takes ownership of `local`: keeps a global reference to it and deletes the local one.
    JavaRef(HandleKind kind, JNIEnv& env, jobject local, std::string typeName);

private:
    HandleKind _kind;
    jobject _reference = nullptr;
    std::string _typeName;
};

class JavaObject : public JavaRef {
public:
    JavaObject() noexcept : JavaRef(HandleKind::Object) {}
    // Adopts a local reference (null gives a null handle of that type).
    JavaObject(JNIEnv& env, jobject local, JavaType type);

    template <typename... Args>
    void Call(std::string_view method, const Args&... args) const;
    template <typename... Args>
    std::int32_t CallInt(std::string_view method, const Args&... args) const;
    template <typename... Args>
    std::optional<std::string> CallText(std::string_view method, const Args&... args) const;
    template <typename... Args>
    JavaObject CallObject(std::string_view method, JavaType result, const Args&... args) const;

    // A call without result with a prepared argument list (for callers that keep one).
    void CallWith(std::string_view method, std::span<const Argument> arguments) const;
};

class JavaClass : public JavaRef {
public:
    JavaClass() noexcept : JavaRef(HandleKind::Class) {}

    // The class of that name ("android.os.Process"), found through the app's class loader.
    static JavaClass Find(std::string_view name);

    // The value of a static object field declared as `type`; a null field gives a null handle.
    JavaObject GetStaticObject(std::string_view field, JavaType type) const;

    template <typename... Args>
    void CallStatic(std::string_view method, const Args&... args) const;
    template <typename... Args>
    std::int32_t CallStaticInt(std::string_view method, const Args&... args) const;
    template <typename... Args>
    std::optional<std::string> CallStaticText(std::string_view method, const Args&... args) const;
    template <typename... Args>
    JavaObject CallStaticObject(std::string_view method, JavaType result, const Args&... args) const;

private:
    JavaClass(JNIEnv& env, jclass local, std::string name)
        : JavaRef(HandleKind::Class, env, local, std::move(name)) {}
};

namespace detail {

enum class ResultKind { Void, Int, Text, Object };

struct CallResult {
    std::int32_t Number = 0;
    std::optional<std::string> Text;
    JavaObject Object;
};

// The one place that calls Java methods: the templates above only gather their arguments.
CallResult Invoke(const JavaRef& target, bool isStatic, std::string_view method, ResultKind kind,
                  JavaType resultType, std::span<const Argument> arguments);

template <typename... Args>
CallResult InvokeWith(const JavaRef& target, bool isStatic, std::string_view method, ResultKind kind,
                      JavaType resultType, const Args&... args) {
    const std::array<Argument, sizeof...(Args)> arguments{Argument(args)...};
    return Invoke(target, isStatic, method, kind, resultType, arguments);
}

}  // namespace detail

template <typename... Args>
void JavaObject::Call(std::string_view method, const Args&... args) const {
    detail::InvokeWith(*this, false, method, detail::ResultKind::Void, {}, args...);
}
template <typename... Args>
std::int32_t JavaObject::CallInt(std::string_view method, const Args&... args) const {
    return detail::InvokeWith(*this, false, method, detail::ResultKind::Int, {}, args...).Number;
}
template <typename... Args>
std::optional<std::string> JavaObject::CallText(std::string_view method, const Args&... args) const {
    return detail::InvokeWith(*this, false, method, detail::ResultKind::Text, {}, args...).Text;
}
template <typename... Args>
JavaObject JavaObject::CallObject(std::string_view method, JavaType result, const Args&... args) const {
    return std::move(
        detail::InvokeWith(*this, false, method, detail::ResultKind::Object, result, args...).Object);
}

template <typename... Args>
void JavaClass::CallStatic(std::string_view method, const Args&... args) const {
    detail::InvokeWith(*this, true, method, detail::ResultKind::Void, {}, args...);
}
template <typename... Args>
std::int32_t JavaClass::CallStaticInt(std::string_view method, const Args&... args) const {
    return detail::InvokeWith(*this, true, method, detail::ResultKind::Int, {}, args...).Number;
}
template <typename... Args>
std::optional<std::string> JavaClass::CallStaticText(std::string_view method, const Args&... args) const {
    return detail::InvokeWith(*this, true, method, detail::ResultKind::Text, {}, args...).Text;
}
template <typename... Args>
JavaObject JavaClass::CallStaticObject(std::string_view method, JavaType result, const Args&... args) const {
    return std::move(
        detail::InvokeWith(*this, true, method, detail::ResultKind::Object, result, args...).Object);
}

}  // namespace platform::java
