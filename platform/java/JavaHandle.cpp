/*
 * Makes Java calls from C++ values and keeps Java objects and classes alive through global
 * references. The call forms end in Invoke, which builds the JNI signature, looks the method up
 * anew for every call, converts the arguments inside a local frame, and turns a pending Java
 * exception into a C++ one after the lookup and after the call. An object result leaves the frame
 * as a JavaRef, which swaps the local reference for a global one.
 */
#include "platform/java/JavaHandle.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/java/JavaException.h"
#include "platform/java/JavaString.h"
#include "platform/java/JavaVm.h"

namespace platform::java {

namespace {

constexpr std::size_t MaxArguments = 8;

std::atomic<HandleObserver*> Observer{nullptr};

// Every local reference a call makes dies with its frame, also when the call throws.
class LocalFrame {
public:
    LocalFrame(JNIEnv& env, std::size_t capacity) : _env(env) {
        // When the push fails the constructor throws, so the destructor does not run and no frame
        // is popped that was never pushed.
        if (env.PushLocalFrame(static_cast<jint>(capacity)) != 0) {
            detail::ThrowIfPending(env);
            throw JavaBridgeError("the Java VM has no room for local references");
        }
    }
    ~LocalFrame() { _env.PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv& _env;
};

std::string ObjectSignature(std::string_view javaName) {
    if (javaName.empty()) throw JavaBridgeError("an object result or field needs its declared Java type");
    return "L" + ToInternalName(javaName) + ";";
}

// JNI compares this text exactly with the method's declared types, so a handle must carry the
// parameter's declared type, not a subclass of it. A text and an int with an
// android.content.Intent result give "(Ljava/lang/String;I)Landroid/content/Intent;".
std::string Signature(std::span<const Argument> arguments, detail::ResultKind kind, JavaType resultType) {
    std::string signature = "(";
    for (const Argument& argument : arguments) {
        switch (argument.GetKind()) {
            case Argument::Kind::Text:
                signature += "Ljava/lang/String;";
                break;
            case Argument::Kind::Int:
                signature += "I";
                break;
            case Argument::Kind::Object:
                signature += "L" + argument.Object().TypeName() + ";";
                break;
        }
    }
    signature += ")";
    switch (kind) {
        case detail::ResultKind::Void:
            signature += "V";
            break;
        case detail::ResultKind::Int:
            signature += "I";
            break;
        case detail::ResultKind::Text:
            signature += "Ljava/lang/String;";
            break;
        case detail::ResultKind::Object:
            signature += ObjectSignature(resultType.Name);
            break;
    }
    return signature;
}

jvalue ToValue(JNIEnv& env, const Argument& argument) {
    jvalue value{};
    switch (argument.GetKind()) {
        case Argument::Kind::Text:
            value.l = ToJavaString(env, argument.Text());
            break;
        case Argument::Kind::Int:
            value.i = argument.Number();
            break;
        case Argument::Kind::Object:
            value.l = argument.Object().Get();
            break;
    }
    return value;
}

void RequireTarget(const JavaRef& target, std::string_view member) {
    if (!target.IsNull()) return;
    const std::string type = target.TypeName().empty() ? "no declared type" : target.TypeName();
    throw JavaBridgeError("cannot reach " + std::string(member) + " through a null Java handle (" + type +
                          ")");
}

}  // namespace

void SetHandleObserver(HandleObserver* observer) noexcept { Observer.store(observer); }

std::string ToInternalName(std::string_view javaName) {
    std::string name(javaName);
    std::replace(name.begin(), name.end(), '.', '/');
    return name;
}

JavaRef::JavaRef(HandleKind kind, JNIEnv& env, jobject local, std::string typeName)
    : _kind(kind), _typeName(std::move(typeName)) {
    if (local == nullptr) return;
    _reference = env.NewGlobalRef(local);
    env.DeleteLocalRef(local);
    if (_reference == nullptr) {
        detail::ThrowIfPending(env);
        throw JavaBridgeError("the Java VM has no room for another global reference");
    }
    if (HandleObserver* observer = Observer.load()) observer->Acquired(_kind, _typeName);
}

// The source is left null, so its destructor does nothing and the observer still sees one release
// for one acquisition.
JavaRef::JavaRef(JavaRef&& other) noexcept
    : _kind(other._kind),
      _reference(std::exchange(other._reference, nullptr)),
      _typeName(std::move(other._typeName)) {}

JavaRef& JavaRef::operator=(JavaRef&& other) noexcept {
    if (this != &other) {
        Release();
        _kind = other._kind;
        _reference = std::exchange(other._reference, nullptr);
        _typeName = std::move(other._typeName);
    }
    return *this;
}

void JavaRef::Release() noexcept {
    if (_reference == nullptr) return;
    // Loaded once into a local, so removing the observer between the test and the call cannot turn
    // the pointer null.
    if (HandleObserver* observer = Observer.load()) observer->Released(_kind, _typeName);
    detail::DeleteGlobalRef(std::exchange(_reference, nullptr));
}

JavaObject::JavaObject(JNIEnv& env, jobject local, JavaType type)
    : JavaRef(HandleKind::Object, env, local, ToInternalName(type.Name)) {}

void JavaObject::CallWith(std::string_view method, std::span<const Argument> arguments) const {
    detail::Invoke(*this, false, method, detail::ResultKind::Void, {}, arguments);
}

JavaClass JavaClass::Find(std::string_view name) {
    JNIEnv& env = CurrentEnv();
    std::string internalName = ToInternalName(name);
    jclass found = detail::LoadClass(env, internalName);
    return JavaClass(env, found, std::move(internalName));
}

// Needs no local frame: the field's value is the one local reference made here, and the JavaObject
// it returns deletes it.
JavaObject JavaClass::GetStaticObject(std::string_view field, JavaType type) const {
    JNIEnv& env = CurrentEnv();
    RequireTarget(*this, field);
    const std::string name(field);
    const std::string signature = ObjectSignature(type.Name);
    jclass self = static_cast<jclass>(Get());
    const jfieldID id = env.GetStaticFieldID(self, name.c_str(), signature.c_str());
    detail::ThrowIfPending(env);
    jobject value = env.GetStaticObjectField(self, id);
    detail::ThrowIfPending(env);
    return JavaObject(env, value, type);
}

namespace detail {

// One body for the eight call forms: they differ only in the JNI entry that makes the call.
CallResult Invoke(const JavaRef& target, bool isStatic, std::string_view method, ResultKind kind,
                  JavaType resultType, std::span<const Argument> arguments) {
    // Asked for before the target is checked, so without a VM the caller hears of the missing
    // bridge and not of a null handle.
    JNIEnv& env = CurrentEnv();
    RequireTarget(target, method);
    // Guards the fixed values array below, where a ninth argument would land past the end.
    if (arguments.size() > MaxArguments)
        throw JavaBridgeError("a Java call passes at most " + std::to_string(MaxArguments) + " arguments");
    const std::string name(method);
    const std::string signature = Signature(arguments, kind, resultType);
    // A text argument makes a local string, so there is one place per argument; four more take in
    // the object's class and a returned reference. Three arguments ask for 7.
    LocalFrame frame(env, arguments.size() + 4);
    jobject self = target.Get();
    // An instance call searches the object's runtime class, not the handle's declared type, so
    // methods added by a subclass are found too.
    jclass type = isStatic ? static_cast<jclass>(self) : env.GetObjectClass(self);
    const jmethodID id = isStatic ? env.GetStaticMethodID(type, name.c_str(), signature.c_str())
                                  : env.GetMethodID(type, name.c_str(), signature.c_str());
    // A failed lookup gives a null id with an exception pending, and the call below must not be
    // made with either.
    ThrowIfPending(env);
    std::array<jvalue, MaxArguments> values{};
    for (std::size_t i = 0; i < arguments.size(); ++i) values[i] = ToValue(env, arguments[i]);

    // Holds only C++ values and a global reference, so nothing in it dies when the frame is popped
    // on return.
    CallResult result;
    switch (kind) {
        case ResultKind::Void:
            isStatic ? env.CallStaticVoidMethodA(type, id, values.data())
                     : env.CallVoidMethodA(self, id, values.data());
            // Checked straight after the call in each case: a result is meaningless when the
            // method threw, and most JNI functions must not run while an exception is pending.
            ThrowIfPending(env);
            break;
        case ResultKind::Int:
            result.Number = isStatic ? env.CallStaticIntMethodA(type, id, values.data())
                                     : env.CallIntMethodA(self, id, values.data());
            ThrowIfPending(env);
            break;
        case ResultKind::Text:
        case ResultKind::Object: {
            // Text and object results both arrive as a jobject. A null text leaves Text without a
            // value, while a null object still gives a handle that knows its type.
            jobject value = isStatic ? env.CallStaticObjectMethodA(type, id, values.data())
                                     : env.CallObjectMethodA(self, id, values.data());
            ThrowIfPending(env);
            if (kind == ResultKind::Object) {
                result.Object = JavaObject(env, value, resultType);
            } else if (value != nullptr) {
                result.Text = FromJavaString(env, static_cast<jstring>(value));
            }
            break;
        }
    }
    return result;
}

}  // namespace detail

}  // namespace platform::java
