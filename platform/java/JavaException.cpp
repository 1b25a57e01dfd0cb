/*
 * Builds the what() text before the strings are moved, since the base class is initialised ahead
 * of the members.
 */
#include "platform/java/JavaException.h"

#include <utility>

namespace platform::java {

JavaException::JavaException(std::string className, std::string message)
    : std::runtime_error(message.empty() ? className : className + ": " + message),
      _className(std::move(className)),
      _message(std::move(message)) {}

}  // namespace platform::java
