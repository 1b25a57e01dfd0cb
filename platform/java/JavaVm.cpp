/*
 * Holds the one Java VM of the process in a shared state and hands threads their JNI environment
 * from it. StartVm and AdoptVm both take the mutex and end in Initialize, which looks up the
 * method ids, the player class and its loader, and publishes the VM pointer last. Readers such as
 * CurrentEnv take no lock; they load that pointer with acquire. Java exceptions become C++ ones in
 * ThrowIfPending, which uses the stored method ids to read the class name and message.
 */
#include "platform/java/JavaVm.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/java/JavaException.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaMessages.h"
#include "platform/java/JavaString.h"
#include "platform/java/Player.h"

namespace platform::java {

namespace {

using CreateJavaVm = jint(JavaVM**, void**, void*);

// Written once, under the mutex, before `vm` is published; read after loading `vm`. Never
// destroyed: the VM's own threads may send messages until the process ends.
struct VmState {
    std::mutex mutex;
    // Null until Initialize ends. Its release store pairs with the acquire loads, so a thread that
    // sees the VM also sees the fields below.
    std::atomic<JavaVM*> vm{nullptr};
    // A global reference, usable from any attached thread. Stays null when the player class was
    // not found; LoadClass then falls back to FindClass.
    jobject classLoader = nullptr;
    jmethodID loadClass = nullptr;
    jmethodID className = nullptr;
    jmethodID throwableMessage = nullptr;
};

VmState& State() {
    // The language runs this initialisation once even when threads race for the first call.
    static VmState* state = new VmState;
    return *state;
}

jmethodID InstanceMethod(JNIEnv& env, const char* type, const char* name, const char* signature) {
    jclass found = env.FindClass(type);
    detail::ThrowIfPending(env);
    jmethodID method = env.GetMethodID(found, name, signature);
    // DeleteLocalRef is one of the few JNI calls allowed while an exception is pending, so the
    // reference is released before the check, which may throw.
    env.DeleteLocalRef(found);
    detail::ThrowIfPending(env);
    return method;
}

// Keeps the player class's loader: on Android, FindClass from a thread that native code attached
// sees only the system's classes, so the app's classes are loaded through this loader instead.
void KeepClassLoader(JNIEnv& env, VmState& state, jclass player) {
    const jmethodID getClassLoader =
        InstanceMethod(env, "java/lang/Class", "getClassLoader", "()Ljava/lang/ClassLoader;");
    jobject loader = env.CallObjectMethod(player, getClassLoader);
    detail::ThrowIfPending(env);
    // Set before classLoader, because LoadClass tests only classLoader: if this lookup throws, the
    // loader stays null and the method id is not used.
    state.loadClass =
        InstanceMethod(env, "java/lang/ClassLoader", "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    // A local reference would end with the current native call and be useless to other threads.
    state.classLoader = env.NewGlobalRef(loader);
    env.DeleteLocalRef(loader);
}

// Runs with the state's mutex held; publishes the VM also when the player class is missing,
// because the VM exists either way.
void Initialize(JNIEnv& env, JavaVM* vm) {
    VmState& state = State();
    // The destructor runs on return and on throw alike, after the fields have been written, so the
    // VM is published last in either case.
    struct Publish {
        VmState& state;
        JavaVM* vm;
        ~Publish() { state.vm.store(vm, std::memory_order_release); }
    } publish{state, vm};
    // These two ids come first because ThrowIfPending needs them to describe an exception from the
    // later steps.
    state.className = InstanceMethod(env, "java/lang/Class", "getName", "()Ljava/lang/String;");
    state.throwableMessage = InstanceMethod(env, "java/lang/Throwable", "getMessage", "()Ljava/lang/String;");
    const std::string playerName = ToInternalName(PlayerClassName);
    jclass player = env.FindClass(playerName.c_str());
    if (player == nullptr) {
        // The pending Java exception has to be cleared before further JNI calls; the error thrown
        // next names the class instead.
        env.ExceptionClear();
        throw JavaBridgeError(std::string("the Java class path has no player class ") + PlayerClassName);
    }
    try {
        KeepClassLoader(env, state, player);
        detail::RegisterPlayerNatives(env, player);
    } catch (...) {
        env.DeleteLocalRef(player);
        throw;
    }
    env.DeleteLocalRef(player);
}

bool IsFile(const std::filesystem::path& path) {
    // With the error_code overload, a missing or unreadable path gives false rather than an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Overwrites only what it manages to read, so the caller's defaults stand for the rest. Must be
// called with no exception pending, since it calls Java methods itself.
void Describe(JNIEnv& env, jthrowable thrown, std::string& className, std::string& message) noexcept {
    const VmState& state = State();
    if (state.className == nullptr) return;
    auto text = [&env](jobject value) {
        std::string result;
        // The Java call has already run when the lambda starts. If getName or getMessage threw,
        // its result is unusable and the text stays empty; a null message also becomes the empty
        // text.
        if (env.ExceptionCheck()) {
            env.ExceptionClear();
        } else {
            result = FromJavaString(env, static_cast<jstring>(value));
        }
        env.DeleteLocalRef(value);
        return result;
    };
    try {
        jclass type = env.GetObjectClass(thrown);
        const std::string name = text(env.CallObjectMethod(type, state.className));
        env.DeleteLocalRef(type);
        if (!name.empty()) className = name;
        message = text(env.CallObjectMethod(thrown, state.throwableMessage));
    } catch (...) {
        // A failure while describing a failure: the class name already read is the best we have.
        env.ExceptionClear();
    }
}

}  // namespace

void StartVm(const VmOptions& options) {
    VmState& state = State();
    // Held until Initialize is done, so a second caller waits and then finds the VM published
    // instead of creating another.
    std::lock_guard lock(state.mutex);
    if (state.vm.load() != nullptr) throw JavaBridgeError("a Java VM already runs in this process");
    const std::optional<std::filesystem::path> library =
        options.LibJvm.empty() ? FindLibJvm() : std::optional(options.LibJvm);
    if (!library) throw JavaBridgeError("no Java VM library found: set JAVA_HOME or name the libjvm to load");
    // Never closed: the VM lives until the process ends.
    void* handle = dlopen(library->c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr)
        throw JavaBridgeError("cannot load the Java VM library " + library->string() + ": " + dlerror());
    auto* create = reinterpret_cast<CreateJavaVm*>(dlsym(handle, "JNI_CreateJavaVM"));
    if (create == nullptr) throw JavaBridgeError(library->string() + " is not a Java VM library");

    // -Xrs keeps the VM's hands off the host's signals (interrupt, terminate, hang-up).
    std::vector<std::string> texts{"-Djava.class.path=" + options.ClassPath, "-Xrs"};
    texts.insert(texts.end(), options.Options.begin(), options.Options.end());
    std::vector<JavaVMOption> vmOptions;
    // Each option points into a string of `texts`, so `texts` must be complete before this loop
    // and outlive the create call: growing it later could move the characters.
    for (std::string& text : texts) vmOptions.push_back(JavaVMOption{text.data(), nullptr});
    JavaVMInitArgs arguments{};
    arguments.version = JNI_VERSION_1_8;
    arguments.nOptions = static_cast<jint>(vmOptions.size());
    arguments.options = vmOptions.data();
    // An option the VM does not know makes the start fail instead of being skipped.
    arguments.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    void* env = nullptr;
    // Creating the VM also attaches the calling thread, and `env` belongs to that thread alone.
    const jint status = create(&vm, &env, &arguments);
    if (status != JNI_OK)
        throw JavaBridgeError("the Java VM did not start (JNI error " + std::to_string(status) + ")");
    Initialize(*static_cast<JNIEnv*>(env), vm);
}

void AdoptVm(JavaVM* vm) {
    VmState& state = State();
    std::lock_guard lock(state.mutex);
    const JavaVM* current = state.vm.load();
    if (current == vm) return;
    if (current != nullptr) throw JavaBridgeError("another Java VM already runs in this process");
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK)
        throw JavaBridgeError("the thread that hands over the Java VM is not attached to it");
    Initialize(*static_cast<JNIEnv*>(env), vm);
}

bool HasVm() noexcept { return State().vm.load(std::memory_order_acquire) != nullptr; }

std::optional<std::filesystem::path> FindLibJvm() {
    const std::filesystem::path relative = "lib/server/libjvm.so";
    // A JAVA_HOME without the library is no error; the search goes on with the next place.
    if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && *home != '\0') {
        if (IsFile(home / relative)) return home / relative;
    }
#ifdef PLATFORM_JAVA_BUILD_LIBJVM
    if (IsFile(PLATFORM_JAVA_BUILD_LIBJVM)) return std::filesystem::path(PLATFORM_JAVA_BUILD_LIBJVM);
#endif
    std::vector<std::filesystem::path> installed;
    std::error_code error;
    // When the directory cannot be opened, `error` is set and the loop has no entries.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/jvm", error))
        if (IsFile(entry.path() / relative)) installed.push_back(entry.path() / relative);
    if (installed.empty()) return std::nullopt;
    // Directory order is unspecified, so the smallest path is taken. Names compare as text:
    // java-11 comes before java-17, and java-8 after both.
    return *std::min_element(installed.begin(), installed.end());
}

// The result is valid only on the calling thread and must not be stored for or passed to another.
JNIEnv& CurrentEnv() {
    JavaVM* vm = State().vm.load(std::memory_order_acquire);
    if (vm == nullptr) throw JavaBridgeError("no Java bridge: no Java VM runs in this process");
    void* env = nullptr;
    const jint status = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (status == JNI_EDETACHED)
        throw JavaBridgeError(
            "the calling thread is not attached to the Java VM: Java is called from the main thread");
    if (status != JNI_OK)
        throw JavaBridgeError("the Java VM refused this thread (JNI error " + std::to_string(status) + ")");
    return *static_cast<JNIEnv*>(env);
}

ThreadAttachment::ThreadAttachment() {
    JavaVM* vm = State().vm.load(std::memory_order_acquire);
    if (vm == nullptr) throw JavaBridgeError("no Java bridge: no Java VM runs in this process");
    void* env = nullptr;
    // `_attached` stays false here, so in nested attachments only the one that really attached the
    // thread detaches it.
    if (vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK) return;
    const jint status = vm->AttachCurrentThread(&env, nullptr);
    if (status != JNI_OK)
        throw JavaBridgeError("the Java VM refused to attach this thread (JNI error " +
                              std::to_string(status) + ")");
    _attached = true;
}

ThreadAttachment::~ThreadAttachment() {
    // Detaching acts on the thread that runs this destructor, so the object must be destroyed on
    // the thread that made it.
    if (_attached) State().vm.load()->DetachCurrentThread();
}

namespace detail {

jclass LoadClass(JNIEnv& env, const std::string& internalName) {
    const VmState& state = State();
    if (state.classLoader == nullptr) {
        jclass found = env.FindClass(internalName.c_str());
        ThrowIfPending(env);
        return found;
    }
    // ClassLoader.loadClass wants dots where FindClass wants slashes: android/os/Process becomes
    // android.os.Process.
    std::string dotted = internalName;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    jstring name = ToJavaString(env, dotted);
    jobject found = env.CallObjectMethod(state.classLoader, state.loadClass, name);
    env.DeleteLocalRef(name);
    ThrowIfPending(env);
    return static_cast<jclass>(found);
}

void DeleteGlobalRef(jobject reference) noexcept {
    JavaVM* vm = State().vm.load(std::memory_order_acquire);
    if (vm == nullptr || reference == nullptr) return;
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK) {
        static_cast<JNIEnv*>(env)->DeleteGlobalRef(reference);
        return;
    }
    // As a daemon, the thread does not hold up a VM shutdown during this short attachment. If the
    // VM refuses it, the reference is simply not deleted.
    if (vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK) return;
    static_cast<JNIEnv*>(env)->DeleteGlobalRef(reference);
    vm->DetachCurrentThread();
}

void ThrowIfPending(JNIEnv& env) {
    if (!env.ExceptionCheck()) return;
    jthrowable thrown = env.ExceptionOccurred();
    // Cleared before Describe, because most JNI calls are forbidden while an exception is pending;
    // `thrown` keeps the object reachable.
    env.ExceptionClear();
    std::string className = "java.lang.Throwable";
    std::string message;
    Describe(env, thrown, className, message);
    env.DeleteLocalRef(thrown);
    throw JavaException(std::move(className), std::move(message));
}

}  // namespace detail

}  // namespace platform::java

// Android hands the VM over when the app loads this library with System.loadLibrary.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    // A C++ exception must not unwind into the VM that calls this function. JNI_ERR makes
    // System.loadLibrary fail in Java instead.
    try {
        platform::java::AdoptVm(vm);
        return JNI_VERSION_1_6;
    } catch (...) {
        return JNI_ERR;
    }
}
