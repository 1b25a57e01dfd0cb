// The two kinds of failure a Java call can end in.
//
// JavaException: the Java code threw. It carries the Java class name of the throwable (for
// example "java.lang.IllegalStateException") and its message (empty when the throwable had
// none); what() reads "<class>: <message>". By the time it is thrown, the Java exception is
// cleared, so the thread can go on calling Java.
//
// JavaBridgeError: the call never reached Java: no Java VM in this process (the text then
// contains "no Java bridge"), a thread that is not attached to the VM, a call on a null handle,
// an argument list the bridge cannot pass.
#pragma once

#include <stdexcept>
#include <string>

namespace platform::java {

class JavaException : public std::runtime_error {
public:
    JavaException(std::string className, std::string message);

    const std::string& ClassName() const noexcept { return _className; }
    const std::string& JavaMessage() const noexcept { return _message; }

private:
    std::string _className;
    std::string _message;
};

class JavaBridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform::java
