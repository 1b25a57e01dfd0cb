// Texts across the Java boundary: our texts are UTF-8, Java's are UTF-16.
//
// JNI's own "UTF" functions use modified UTF-8, which differs from UTF-8 for the NUL character
// and for every character outside the Basic Multilingual Plane (an emoji in a chat text would
// arrive as garbage). So texts cross as UTF-16 through NewString and GetStringRegion.
// Malformed input never fails: each broken UTF-8 sequence and each unpaired UTF-16 surrogate
// becomes U+FFFD (the conversions are platform::core's ToUtf16 and ToUtf8).
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

namespace platform::java {

// A new local reference to a Java string holding `text`. Throws JavaException when Java is out
// of memory, JavaBridgeError for a text longer than a Java string can be.
jstring ToJavaString(JNIEnv& env, std::string_view text);
// The text of a Java string; a null reference gives the empty text.
std::string FromJavaString(JNIEnv& env, jstring text);

}  // namespace platform::java
