/*
 * Carries messages from Java to one C++ sink. RegisterPlayerNatives binds SendMessage to a native
 * method of the player class; a call copies its strings and hands them to the sink of the live
 * MessageRoute. The sink runs on the calling thread with the mutex held, so a route's destructor
 * waits for it, and a sink must neither destroy its route nor send another message itself.
 */
#include "platform/java/JavaMessages.h"

#include <mutex>
#include <stdexcept>

#include "platform/java/JavaString.h"
#include "platform/java/JavaVm.h"
#include "platform/java/Player.h"

namespace platform::java {

namespace {

// Never destroyed: a Java thread may send while the process exits.
struct RouteState {
    std::mutex mutex;
    const MessageSink* sink = nullptr;
};

RouteState& Routes() {
    static RouteState* state = new RouteState;
    return *state;
}

// This only marks the exception as pending; Java sees it once the native method returns, so
// callers do no more work after it.
void ThrowToJava(JNIEnv& env, const char* type, const std::string& message) {
    jclass found = env.FindClass(type);
    if (found == nullptr) return;  // FindClass left its own error pending, which Java then sees
    env.ThrowNew(found, message.c_str());
    env.DeleteLocalRef(found);
}

void JNICALL SendMessage(JNIEnv* env, jclass /*player*/, jstring object, jstring method, jstring text) {
    if (object == nullptr || method == nullptr) {
        ThrowToJava(*env, "java/lang/NullPointerException",
                    "sendMessage needs an object name and a method name");
        return;
    }
    // A C++ exception must not unwind into the Java VM, so whatever is thrown here becomes a Java
    // exception.
    try {
        std::string objectName = FromJavaString(*env, object);
        std::string methodName = FromJavaString(*env, method);
        std::string body = FromJavaString(*env, text);
        RouteState& routes = Routes();
        std::lock_guard lock(routes.mutex);
        if (routes.sink == nullptr) {
            ThrowToJava(
                *env, "java/lang/IllegalStateException",
                "no engine takes messages from Java (message " + methodName + " to " + objectName + ")");
            return;
        }
        (*routes.sink)(std::move(objectName), std::move(methodName), std::move(body));
    } catch (const std::exception& failure) {
        ThrowToJava(*env, "java/lang/RuntimeException", failure.what());
    } catch (...) {
        ThrowToJava(*env, "java/lang/RuntimeException", "the engine failed to take a message from Java");
    }
}

}  // namespace

MessageRoute::MessageRoute(MessageSink sink) : _sink(std::move(sink)) {
    RouteState& routes = Routes();
    std::lock_guard lock(routes.mutex);
    // A constructor that throws gets no destructor call, so a refused second route leaves the
    // first one's sink in place.
    if (routes.sink != nullptr) throw std::logic_error("messages from Java already have a route");
    routes.sink = &_sink;
}

MessageRoute::~MessageRoute() {
    RouteState& routes = Routes();
    std::lock_guard lock(routes.mutex);
    routes.sink = nullptr;
}

namespace detail {

void RegisterPlayerNatives(JNIEnv& env, jclass playerClass) {
    // The name and descriptor must match a native method declared in the player class, or
    // RegisterNatives fails with NoSuchMethodError.
    JNINativeMethod method{const_cast<char*>(SendMessageMethod),
                           const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
                           reinterpret_cast<void*>(&SendMessage)};
    env.RegisterNatives(playerClass, &method, 1);
    ThrowIfPending(env);
}

}  // namespace detail

}  // namespace platform::java
