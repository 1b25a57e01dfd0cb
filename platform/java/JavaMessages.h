// Messages from Java code to named scene objects.
//
// The player class declares `static native void sendMessage(String object, String method,
// String text)`; Java code, the publisher SDK's threads included, calls it to reach a component
// method of a scene object. The native side hands each message to the one MessageRoute in place,
// on the sending thread; the route's sink must be thread safe and quick: the engine's
// PostMessage, which queues the message and delivers it on the main thread in the next frame.
//
//     platform::java::MessageRoute route([&engine](std::string object, std::string method,
//                                                  std::string text) {
//         engine.PostMessage(std::move(object), std::move(method), std::move(text));
//     });
//
// Without a route, sendMessage throws java.lang.IllegalStateException back to its Java caller
// rather than losing the message unseen; a null object or method name throws
// java.lang.NullPointerException; a null text arrives as the empty text. A failure of the sink
// reaches the Java caller as java.lang.RuntimeException.
//
// Lifetime: the route is in place from its construction to its destruction, which waits for a
// message being handed over, so the sink may capture the engine by reference.
#pragma once

#include <jni.h>

#include <functional>
#include <string>

namespace platform::java {

using MessageSink = std::function<void(std::string objectName, std::string methodName, std::string text)>;

class MessageRoute {
public:
    // Throws std::logic_error when another route is in place.
    explicit MessageRoute(MessageSink sink);
    ~MessageRoute();
    MessageRoute(const MessageRoute&) = delete;
    MessageRoute& operator=(const MessageRoute&) = delete;

private:
    MessageSink _sink;
};

namespace detail {

// Binds the player class's native sendMessage. Throws JavaException when the class does not
// declare it.
void RegisterPlayerNatives(JNIEnv& env, jclass playerClass);

}  // namespace detail

}  // namespace platform::java
