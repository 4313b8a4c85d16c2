// The Android interop over JNI, against a real Java VM.
//
// Any thread may call in: a thread the VM does not know is attached on first
// use and detached when it exits. Classes are found by slash-separated name,
// first by FindClass and then through the class loader that was the
// constructing thread's context loader: on Android a natively attached
// thread's FindClass sees only the system classes, so construct the interop
// on a Java thread (JNI_OnLoad, the activity's thread) for the app's classes
// to stay reachable from every thread.
//
// Java sends messages to scene objects through the static native method
//     com.velnor.app.NativeBridge.sendMessage(String object, String method, String message)
// which the constructor registers; they go to the inbox of the interop built
// last (one per process is the expected use), null texts as empty ones. Any
// Java code in the process can call it, so the engine delivers only what the
// message receiver accepts (AndroidInterop::setMessageReceiver).
// Without that class, Java cannot send messages; the constructor logs it.
//
// Every object read is a new handle on a global reference that the interop
// keeps until it is destroyed. A field must be declared by the named class
// itself, not inherited.
//
// Failures (missing class, field or method, a Java exception thrown by a
// called method, an unknown target) become one error-log line each.
#pragma once

#include "platform/core/android_interop.h"
#include "platform/core/log.h"

#include <jni.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class JniInterop : public AndroidInterop {
public:
    // `vm` must outlive the interop; `log` too.
    JniInterop(JavaVM* vm, Log& log);
    ~JniInterop() override;
    JniInterop(const JniInterop&) = delete;
    JniInterop& operator=(const JniInterop&) = delete;

    std::optional<JavaObject> getStaticObjectField(std::string_view className, std::string_view field) override;
    void callVoid(JavaObject target, std::string_view method, std::span<const JavaArg> args) override;

    // The JNI signature callVoid uses for these arguments, e.g. "(Ljava/lang/String;I)V".
    static std::string signatureOf(std::span<const JavaArg> args);

private:
    JNIEnv* env();
    // A local reference to the class, or null (logged) when there is none.
    jclass findClass(JNIEnv* env, std::string_view className);
    // True (and the exception cleared and logged) when a Java exception is pending.
    bool failed(JNIEnv* env, std::string_view what);
    void registerNatives(JNIEnv* env);

    JavaVM* vm_;
    Log& log_;
    jobject loader_ = nullptr;  // global ref of the context class loader, or null
    jmethodID loadClass_ = nullptr;

    std::mutex mutex_;                                    // guards the handles
    std::unordered_map<std::uint64_t, jobject> objects_;  // handle -> global ref
    std::uint64_t nextHandle_ = 1;
};

// Between UTF-8 (the game's texts) and UTF-16 (Java's); JNI's own "UTF"
// functions use a modified UTF-8 that differs for NUL and characters beyond
// U+FFFF. Invalid input becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace platform
