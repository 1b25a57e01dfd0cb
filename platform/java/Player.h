// The engine's Java player class: the Java-side half of the engine.
//
// It exposes the app's current activity in a static field and declares the native method through
// which Java code sends messages to named scene objects (platform/java/JavaMessages.h). The class
// itself lives in java/ and ships with the app; these are the names the native side uses for it.
#pragma once

namespace platform::java {

// The player class, by its Java name.
inline constexpr const char* PlayerClassName = "platform.player.Player";
// Its static field holding the current activity, and the field's declared type.
inline constexpr const char* CurrentActivityField = "currentActivity";
inline constexpr const char* ActivityClassName = "android.app.Activity";
// Its native method: static void sendMessage(String object, String method, String text).
inline constexpr const char* SendMessageMethod = "sendMessage";

}  // namespace platform::java
