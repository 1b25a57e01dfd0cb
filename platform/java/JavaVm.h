// The Java VM of the process: how it comes into being and how a thread reaches it.
//
// There is at most one VM per process and it lives until the process ends (a JVM cannot be
// started again once destroyed, so nothing here destroys it). On Android the VM is handed over
// when the system loads our library (JNI_OnLoad calls AdoptVm). On the desktop the player starts
// one with StartVm when the app names a Java class path: libjvm is loaded with dlopen, so the
// host does not link against it. Without a VM every Java call fails with a JavaBridgeError whose
// text contains "no Java bridge"; that is the normal case in the editor and on other platforms.
//
// Once the VM is there, the engine's player class (platform/java/Player.h) is looked up, its
// native `sendMessage` is registered (platform/java/JavaMessages.h) and its class loader is kept,
// so classes of the app are found from any attached thread, as Android requires.
//
// Threads: Java calls are made from the main thread. The thread that starts the VM is attached
// to it; any other thread is refused with a JavaBridgeError unless it holds a ThreadAttachment.
// StartVm, AdoptVm and HasVm may be called from any thread.
#pragma once

#include <jni.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::java {

struct VmOptions {
    // The Java class path, entries separated by ':'.
    std::string ClassPath;
    // The libjvm to load; empty to find it from the installed JDK (see FindLibJvm).
    std::filesystem::path LibJvm;
    // Further JVM options, for example "-Dname=value".
    std::vector<std::string> Options;
};

// Starts the process's Java VM. On success the VM runs, the calling thread is attached to it and
// messages from the player class are routed. On failure throws JavaBridgeError: a VM already
// runs, no libjvm was found or it did not load, or the VM did not start; or, with the VM
// running, the class path lacks the player class (then calls work but no message from Java
// arrives, and no second VM can be started).
void StartVm(const VmOptions& options);

// Takes the VM that the system created (Android's JNI_OnLoad). Adopting the VM that is already
// there does nothing. Throws JavaBridgeError when another VM is there or the player class is
// missing.
void AdoptVm(JavaVM* vm);

bool HasVm() noexcept;

// The libjvm StartVm loads when none is set: $JAVA_HOME/lib/server/libjvm.so, else the one of
// the JDK the host was built with, else the first of /usr/lib/jvm/*/lib/server/libjvm.so in name
// order. None when there is no such file.
std::optional<std::filesystem::path> FindLibJvm();

// The calling thread's JNI environment. Throws JavaBridgeError without a VM ("no Java bridge")
// or when the thread is not attached.
JNIEnv& CurrentEnv();

// Attaches the calling thread to the VM for the attachment's life, for a thread that must call
// Java besides the main thread. A thread that is attached already stays so afterwards.
// Throws JavaBridgeError without a VM or when the VM refuses the thread.
class ThreadAttachment {
public:
    ThreadAttachment();
    ~ThreadAttachment();
    ThreadAttachment(const ThreadAttachment&) = delete;
    ThreadAttachment& operator=(const ThreadAttachment&) = delete;

private:
    bool _attached = false;
};

namespace detail {

// Looks a class up by its name ("android.os.Process" or "android/os/Process") through the
// app's class loader. Returns a local reference; throws JavaException when there is no such
// class.
jclass LoadClass(JNIEnv& env, const std::string& internalName);

// Deletes a global reference from any thread, attaching it for the moment when it is not.
void DeleteGlobalRef(jobject reference) noexcept;

// Turns a pending Java exception into a JavaException (and clears it); returns when none.
void ThrowIfPending(JNIEnv& env);

}  // namespace detail

}  // namespace platform::java
