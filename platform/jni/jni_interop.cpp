/*
 * Connects the engine and Java through JNI in both directions. Going out, getStaticObjectField()
 * keeps an object from a static field as a global reference under a numeric handle, and callVoid()
 * looks that handle up to call a method on it; both get their environment from env() and work
 * inside a LocalFrame. Coming in, sendMessage() posts Java's texts to the inbox that g_receiver
 * points to. Few JNI calls are allowed while a Java exception is pending, so failed() follows the
 * risky steps to log and clear it.
 */
#include "platform/jni/jni_interop.h"

#include <exception>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The inbox Java's messages go to; a process has one NativeBridge class, so
// one receiver. The mutex keeps a destroyed interop's inbox from being used.
std::mutex g_receiverMutex;
// Not owned: registerNatives() sets it and the destructor clears it, both under the mutex.
MessageInbox* g_receiver = nullptr;

// Detaches, at thread exit, a thread this code attached: an attached thread
// that exits without detaching stays a live Java thread (on Android, aborts).
struct Attachment {
    // Stays null on a thread that Java made or other code attached, which is not ours to detach.
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local Attachment t_attachment;

// Every local reference made in a scope is freed at its end: threads we
// attached never return to Java, so nothing else would free them.
class LocalFrame {
public:
    // Asks for eight references more than the caller counts. When PushLocalFrame fails, an
    // OutOfMemoryError is pending and there is no frame to pop; callers look for that with
    // failed() right after.
    LocalFrame(JNIEnv* env, std::size_t capacity)
        : env_(env), pushed_(env->PushLocalFrame(static_cast<jint>(capacity) + 8) == 0) {}
    ~LocalFrame() {
        // Null means no reference survives the frame, so anything to be kept must become a global
        // one first.
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* env_;
    bool pushed_;
};

constexpr char32_t kReplacement = 0xFFFD;

// Gives an empty string for null. The units are copied out, so nothing has to be released
// afterwards.
std::string javaText(JNIEnv* env, jstring s) {
    if (!s) return {};
    const jsize n = env->GetStringLength(s);
    std::vector<jchar> units(static_cast<std::size_t>(n));
    env->GetStringRegion(s, 0, n, units.data());
    return utf16ToUtf8(std::u16string(units.begin(), units.end()));
}

// A new local Java string, or null with an exception pending.
jstring javaString(JNIEnv* env, std::string_view text) {
    const std::u16string u = utf8ToUtf16(text);
    const std::vector<jchar> units(u.begin(), u.end());
    return env->NewString(units.data(), static_cast<jsize>(units.size()));
}

// Needs any earlier exception cleared, and leaves none pending: one thrown by toString() is
// dropped and the placeholder returned.
std::string describe(JNIEnv* env, jthrowable error) {
    jclass cls = env->GetObjectClass(error);
    jmethodID toString = env->GetMethodID(cls, "toString", "()Ljava/lang/String;");
    auto text = toString ? static_cast<jstring>(env->CallObjectMethod(error, toString)) : nullptr;
    std::string out = "(no description)";
    if (env->ExceptionCheck()) env->ExceptionClear();
    else if (text) out = javaText(env, text);
    env->DeleteLocalRef(text);
    env->DeleteLocalRef(cls);
    return out;
}

// Runs on whichever thread makes the Java call. The texts are converted before the lock is taken,
// and the lock is held through post(), so a destructor cannot take the inbox away halfway. With no
// receiver the message is dropped.
void JNICALL sendMessage(JNIEnv* env, jclass, jstring object, jstring method, jstring message) {
    try {
        JavaMessage m{javaText(env, object), javaText(env, method), javaText(env, message)};
        const std::lock_guard<std::mutex> lock(g_receiverMutex);
        if (g_receiver) g_receiver->post(std::move(m));
    } catch (const std::exception& e) {
        // A C++ exception must not unwind through Java frames.
        if (jclass error = env->FindClass("java/lang/RuntimeException")) env->ThrowNew(error, e.what());
    }
}

// Turns a name from Class.getName() into a JNI descriptor: java.lang.String becomes
// Ljava/lang/String; while an array name such as [Ljava.lang.String; already has that form and
// needs just its dots changed. Primitive names do not fit this, so the caller turns them away
// first.
std::string descriptorOf(std::string typeName) {
    for (char& c : typeName)
        if (c == '.') c = '/';
    return typeName.starts_with('[') ? typeName : "L" + typeName + ";";
}

}  // namespace

// Each lookup runs only when the one before gave a result, so a failure falls through as nulls.
// Losing the loader is not fatal: findClass() then relies on FindClass alone, and registration is
// still tried.
JniInterop::JniInterop(JavaVM* vm, Log& log) : vm_(vm), log_(log) {
    JNIEnv* e = env();
    if (!e) return;
    const LocalFrame frame(e, 8);
    const char* what = "reading the context class loader";
    if (failed(e, what)) return;  // no room for local references
    jclass thread = e->FindClass("java/lang/Thread");
    jmethodID current = thread ? e->GetStaticMethodID(thread, "currentThread", "()Ljava/lang/Thread;") : nullptr;
    jmethodID getLoader =
        current ? e->GetMethodID(thread, "getContextClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
    jobject self = getLoader ? e->CallStaticObjectMethod(thread, current) : nullptr;
    jobject loader = self && !failed(e, what) ? e->CallObjectMethod(self, getLoader) : nullptr;
    jclass loaderClass = loader && !failed(e, what) ? e->GetObjectClass(loader) : nullptr;
    loadClass_ =
        loaderClass ? e->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;") : nullptr;
    // The local loader ends with the frame, hence the global one. loader_ is set only along with a
    // found loadClass_, so findClass() need test just loader_.
    if (!failed(e, what) && loadClass_) loader_ = e->NewGlobalRef(loader);
    registerNatives(e);
}

JniInterop::~JniInterop() {
    {
        // Done first, so that a message being posted finishes before the inbox goes. The
        // comparison leaves a newer interop's inbox in place.
        const std::lock_guard<std::mutex> lock(g_receiverMutex);
        if (g_receiver == &inbox()) g_receiver = nullptr;
    }
    JNIEnv* e = env();
    if (!e) return;
    // This loop does not take mutex_, so no other thread may still be using the interop.
    for (const auto& [handle, ref] : objects_) e->DeleteGlobalRef(ref);
    if (loader_) e->DeleteGlobalRef(loader_);
}

JNIEnv* JniInterop::env() {
    void* current = nullptr;
    // Succeeds for Java's own threads and for those attached by an earlier call; the rest runs for
    // threads the VM does not know.
    if (vm_->GetEnv(&current, JNI_VERSION_1_6) == JNI_OK) return static_cast<JNIEnv*>(current);
    static char threadName[] = "velnor-native";
    JavaVMAttachArgs args{JNI_VERSION_1_6, threadName, nullptr};
    JNIEnv* attached = nullptr;
#ifdef __ANDROID__
    // Android's jni.h declares this parameter as JNIEnv**, the desktop one as void**.
    const jint rc = vm_->AttachCurrentThread(&attached, &args);
#else
    const jint rc = vm_->AttachCurrentThread(reinterpret_cast<void**>(&attached), &args);
#endif
    if (rc != JNI_OK || !attached) {
        log_.error("JNI: cannot attach this thread to the Java VM (" + std::to_string(rc) + ")");
        return nullptr;
    }
    t_attachment.vm = vm_;
    return attached;
}

// Clears the exception before describe() runs, as that makes JNI calls of its own. A null result
// without an exception gives false here, so callers test for it separately.
bool JniInterop::failed(JNIEnv* env, std::string_view what) {
    if (!env->ExceptionCheck()) return false;
    jthrowable error = env->ExceptionOccurred();
    env->ExceptionClear();
    const std::string text = describe(env, error);
    env->DeleteLocalRef(error);
    log_.error("JNI: " + std::string(what) + ": " + text);
    return true;
}

// Leaves no exception pending on any path, so callers need only test for null.
jclass JniInterop::findClass(JNIEnv* env, std::string_view className) {
    const std::string name(className);
    if (jclass cls = env->FindClass(name.c_str())) return cls;
    // Only a class FindClass does not see may be the context loader's; a
    // failing static initialiser, say, is reported as it is.
    jthrowable error = env->ExceptionOccurred();
    env->ExceptionClear();
    jclass notFound = env->FindClass("java/lang/NoClassDefFoundError");
    const bool missing = !error || (notFound && env->IsInstanceOf(error, notFound));
    env->DeleteLocalRef(notFound);
    if (!missing) {
        // Thrown again so that failed() can log and clear it in the usual way.
        env->Throw(error);
        env->DeleteLocalRef(error);
        failed(env, "class " + name);
        return nullptr;
    }
    env->DeleteLocalRef(error);
    if (loader_ && name.find('.') == std::string::npos) {  // a dotted name is no JNI name
        // loadClass() wants dots where FindClass wants slashes: com/velnor/app/NativeBridge is
        // asked for as com.velnor.app.NativeBridge.
        std::string dotted = name;
        for (char& c : dotted)
            if (c == '/') c = '.';
        jstring jname = javaString(env, dotted);
        auto cls = jname ? static_cast<jclass>(env->CallObjectMethod(loader_, loadClass_, jname)) : nullptr;
        env->DeleteLocalRef(jname);
        if (!env->ExceptionCheck() && cls) return cls;
        env->ExceptionClear();
    }
    log_.error("JNI: class " + name + " not found");
    return nullptr;
}

void JniInterop::registerNatives(JNIEnv* env) {
    jclass bridge = findClass(env, "com/velnor/app/NativeBridge");
    if (!bridge) return;  // logged: Java has no way to send messages
    static char name[] = "sendMessage";
    static char signature[] = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
    const JNINativeMethod methods[] = {{name, signature, reinterpret_cast<void*>(&sendMessage)}};
    const bool ok = env->RegisterNatives(bridge, methods, 1) == JNI_OK;
    env->DeleteLocalRef(bridge);
    // failed() comes first so that a pending exception is cleared even when ok is already false.
    if (failed(env, "registering NativeBridge.sendMessage") || !ok) return;
    const std::lock_guard<std::mutex> lock(g_receiverMutex);
    g_receiver = &inbox();
}

std::optional<JavaObject> JniInterop::getStaticObjectField(std::string_view className, std::string_view field) {
    JNIEnv* e = env();
    if (!e) return std::nullopt;
    const LocalFrame frame(e, 8);
    const std::string where = "field " + std::string(className) + "." + std::string(field);
    if (failed(e, where)) return std::nullopt;
    jclass cls = findClass(e, className);
    if (!cls) return std::nullopt;

    // The JNI lookup needs the field's declared type; reflection tells it.
    const auto ok = [&] { return !failed(e, where); };
    // The class of a Class object is java.lang.Class, whose methods describe cls. Once a step
    // below fails, ok() has logged and cleared its exception and the later results stay null, so
    // one failure gives one line.
    jclass classClass = e->GetObjectClass(cls);
    jmethodID getDeclaredField =
        e->GetMethodID(classClass, "getDeclaredField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    jmethodID isPrimitive = ok() ? e->GetMethodID(classClass, "isPrimitive", "()Z") : nullptr;
    jmethodID getName = isPrimitive && ok() ? e->GetMethodID(classClass, "getName", "()Ljava/lang/String;") : nullptr;
    jstring jfield = getName && ok() ? javaString(e, field) : nullptr;
    jobject reflected = jfield && ok() ? e->CallObjectMethod(cls, getDeclaredField, jfield) : nullptr;
    jclass fieldClass = reflected && ok() ? e->GetObjectClass(reflected) : nullptr;
    jmethodID getType = fieldClass ? e->GetMethodID(fieldClass, "getType", "()Ljava/lang/Class;") : nullptr;
    auto type = getType && ok() ? static_cast<jclass>(e->CallObjectMethod(reflected, getType)) : nullptr;
    const bool primitive = type && ok() && e->CallBooleanMethod(type, isPrimitive);
    auto typeName = type && ok() ? static_cast<jstring>(e->CallObjectMethod(type, getName)) : nullptr;
    if (!ok() || !typeName) return std::nullopt;
    // An int field, say, has no reference for a handle to stand for.
    if (primitive) {
        log_.error("JNI: " + where + " does not hold an object");
        return std::nullopt;
    }

    const std::string name(field);
    const std::string signature = descriptorOf(javaText(e, typeName));
    jfieldID id = e->GetStaticFieldID(cls, name.c_str(), signature.c_str());  // initialises the class
    if (failed(e, where)) return std::nullopt;                                // also an instance field
    jobject value = e->GetStaticObjectField(cls, id);
    // A field that holds null is no error: nothing is returned and nothing logged.
    if (!value) return std::nullopt;
    // The local reference ends with the frame, but the handle must work later and from other
    // threads.
    jobject global = e->NewGlobalRef(value);
    if (!global) {
        failed(e, where);
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Handles count up from 1 and are not reused, so an old number does not come to mean another
    // object.
    const std::uint64_t handle = nextHandle_++;
    objects_.emplace(handle, global);
    return JavaObject{handle};
}

// A null argument counts as a String, having no type of its own: Text, Int, Null gives
// (Ljava/lang/String;ILjava/lang/String;)V.
std::string JniInterop::signatureOf(std::span<const JavaArg> args) {
    std::string sig = "(";
    for (const JavaArg& a : args) sig += a.kind == JavaArg::Kind::Int ? "I" : "Ljava/lang/String;";
    return sig + ")V";
}

// The Java method must match signatureOf() exactly, void result included: JNI converts nothing, so
// a method taking Object or long is not found.
void JniInterop::callVoid(JavaObject target, std::string_view method, std::span<const JavaArg> args) {
    const std::string name(method);
    const std::string signature = signatureOf(args);
    const std::string what = "calling " + name + signature;
    jobject object = nullptr;
    {
        // The lock covers the lookup alone, so the Java method may call back into the interop
        // without a deadlock. The reference stays good afterwards, as global references are
        // deleted only in the destructor.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = objects_.find(target.handle); it != objects_.end()) object = it->second;
    }
    if (!object) {
        log_.error("JNI: " + what + ": no Java object has handle " + std::to_string(target.handle));
        return;
    }
    JNIEnv* e = env();
    if (!e) return;
    const LocalFrame frame(e, args.size() + 8);
    if (failed(e, what)) return;
    jclass cls = e->GetObjectClass(object);
    jmethodID id = cls ? e->GetMethodID(cls, name.c_str(), signature.c_str()) : nullptr;
    if (failed(e, what) || !id) return;
    std::vector<jvalue> values(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        switch (args[i].kind) {
            case JavaArg::Kind::Text:
                values[i].l = javaString(e, args[i].text);
                // Without its string the call is given up, since CallVoidMethodA must not run with
                // an exception pending.
                if (failed(e, what)) return;
                break;
            case JavaArg::Kind::Null: values[i].l = nullptr; break;
            case JavaArg::Kind::Int: values[i].i = args[i].number; break;
        }
    }
    e->CallVoidMethodA(object, id, values.data());
    // Logs what the Java method threw; left pending, it would upset the next JNI call on this
    // thread.
    failed(e, what);
}

// Decodes one sequence at a time: E2 82 AC starts as 0x2, grows to 0x82 and ends as 0x20AC. No
// byte yields more than one unit, so the reserved room is enough.
std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text is invalid, which also keeps the loop below
        // within bounds.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin holds the smallest value that needs each length: C0 80 decodes to 0, below 0x80,
        // and is refused.
        valid = valid && cp >= kMin[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) {
            cp = kReplacement;
            // Only one byte is given up, so a good character right after a broken lead survives;
            // C0 80 gives two replacements.
            length = 1;
        }
        if (cp >= 0x10000) {
            // A surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
            // and lower ten bits 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The same sum backwards: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is used up; read again, it would count as a lone surrogate.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // a lone surrogate
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // Three bits go into the lead and six into each byte after it: 0x1F600 becomes F0 9F
            // 98 80.
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace platform
