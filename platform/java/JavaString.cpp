/*
 * Both directions copy the text through a UTF-16 buffer, and a Java exception raised on the way
 * leaves as a C++ exception by way of ThrowIfPending.
 */
#include "platform/java/JavaString.h"

#include <cstdint>
#include <limits>

#include "platform/core/StringBuilder.h"
#include "platform/java/JavaException.h"
#include "platform/java/JavaVm.h"

namespace platform::java {

jstring ToJavaString(JNIEnv& env, std::string_view text) {
    const std::u16string units = platform::core::ToUtf16(text);
    static_assert(sizeof(jchar) == sizeof(char16_t));
    // jsize is a signed 32-bit integer, so a larger count would not survive the cast below.
    if (units.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max()))
        throw JavaBridgeError("a text of " + std::to_string(text.size()) +
                              " bytes is too long for a Java string");
    jstring result =
        env.NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    detail::ThrowIfPending(env);
    return result;
}

std::string FromJavaString(JNIEnv& env, jstring text) {
    if (text == nullptr) return {};
    // The length counts UTF-16 units, not characters: an emoji takes two.
    std::u16string units(static_cast<std::size_t>(env.GetStringLength(text)), u'\0');
    env.GetStringRegion(text, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar*>(units.data()));
    detail::ThrowIfPending(env);
    return platform::core::ToUtf8(units);
}

}  // namespace platform::java
