// The JNI interop against a desktop Java VM that runs the recording stand-ins
// of tests/java: the activity records every call it gets as one line and
// answers some of them through NativeBridge, as the channel SDK would.
//
// A process can create one Java VM only, so it is made on first use and never
// destroyed; every test works with it whether it runs alone or with the rest.
// The VM checks JNI use (-Xcheck:jni) and its complaints fail the test.
#include "platform/jni/jni_interop.h"
#include "sdk/ad_manager.h"
#include "sdk/dravik_sdk.h"
#include "sdk/register.h"
#include "support/engine_fixture.h"
#include "support/recording_listener.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jnitest {
namespace {

using platform::JavaArg;
using platform::JavaMessage;
using platform::JavaObject;
using platform::JniInterop;
using platform::MemoryLog;

// Class names here use slashes because that is the form JNI's FindClass takes; the field table
// below feeds the interop a dotted name to show that it is refused.
constexpr const char* kPlayer = "com/velnor/app/VelnorPlayer";
constexpr const char* kActivity = "com/velnor/app/RecordingActivity";
constexpr const char* kProbe = "com/velnor/app/TestProbe";

// --- the VM --------------------------------------------------------------------

std::mutex g_vmOutputMutex;
// The VM may print from any of its threads, so every access holds g_vmOutputMutex. takeVmOutput
// empties the text, which is how one test's warnings stay out of the next one's check.
std::string g_vmOutput;  // what the VM printed, -Xcheck:jni's warnings among it

// The VM calls this in place of vfprintf. The arguments are walked twice, once into the buffer and
// once to the real stream, and a va_list cannot be reused after vsnprintf has consumed it, hence
// the copy for the first pass.
jint JNICALL captureVmOutput(FILE* stream, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char buffer[2048];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n > 0) {
        const std::lock_guard<std::mutex> lock(g_vmOutputMutex);
        // vsnprintf returns the length the whole text would need, not what it wrote. A message of
        // 3000 bytes gives n = 3000 while the buffer holds 2047 characters and a terminator, so
        // the minimum stops the append at 2047. An empty text or an encoding error (n <= 0) stores
        // nothing.
        g_vmOutput.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
    }
    return std::vfprintf(stream, format, args);
}

// Reading and emptying happen under one lock, so a line printed at the same moment lands either in
// this result or in the next one and is never lost.
std::string takeVmOutput() {
    const std::lock_guard<std::mutex> lock(g_vmOutputMutex);
    return std::exchange(g_vmOutput, {});
}

// The static's initialiser runs once, on the first call, and later calls return the same pointer.
// A failed creation is remembered as null and not tried again, so each test then fails in SetUp.
// The thread that gets here first becomes attached to the VM, which enterJava relies on when it
// asks for that thread's environment.
JavaVM* testVm() {
    static JavaVM* const vm = [] {
        // The path is joined to the option at compile time, so the macro must expand to a string
        // literal. JavaVMOption wants a mutable char*, which is why this is a std::string read
        // through data() and the options below are arrays.
        static std::string classPath = "-Djava.class.path=" VELNOR_TEST_CLASSPATH;
        static char checkJni[] = "-Xcheck:jni", heap[] = "-Xmx64m", gc[] = "-XX:+UseSerialGC", hook[] = "vfprintf";
        JavaVMOption options[] = {{classPath.data(), nullptr},
                                  {checkJni, nullptr},
                                  {heap, nullptr},
                                  {gc, nullptr},
                                  {hook, reinterpret_cast<void*>(&captureVmOutput)}};
        // The last field, ignoreUnrecognized, is JNI_FALSE: a VM that does not know one of the
        // options refuses to start, rather than running on without the JNI checks or the output
        // hook.
        JavaVMInitArgs args{JNI_VERSION_1_8, static_cast<jint>(std::size(options)), options, JNI_FALSE};
        JavaVM* made = nullptr;
        JNIEnv* env = nullptr;
        return JNI_CreateJavaVM(&made, reinterpret_cast<void**>(&env), &args) == JNI_OK ? made : nullptr;
    }();
    return vm;
}

// A JNIEnv is valid on its own thread alone, so this asks for the calling thread's. The result is
// null without a VM and also on a thread that is not attached, which lets the thread test below
// see whether the interop attached its worker.
JNIEnv* envOf(JavaVM* vm) {
    void* env = nullptr;
    return vm && vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK ? static_cast<JNIEnv*>(env) : nullptr;
}

// Static calls into the test's Java side, straight through JNI and not through
// the interop under test. A Java exception fails the test.
class Java {
public:
    // Use an instance only on the thread that env belongs to; the worker thread in the attachment
    // test builds its own.
    explicit Java(JNIEnv* env) : env_(env) {}

    // Arguments must match sig in number and type, since JNI reads each jvalue by the signature
    // and not by a tag. The lambda returns an empty jvalue so that all kinds of call can share one
    // helper.
    void callVoid(const char* cls, const char* name, const char* sig, std::vector<jvalue> args = {}) {
        call(cls, name, sig, [&](jclass c, jmethodID m) {
            env_->CallStaticVoidMethodA(c, m, args.data());
            return jvalue{};
        });
    }
    // A failed lookup or a Java exception also reads as false here, because call() then hands back
    // a zeroed value, but it has recorded a test failure by that time.
    bool callBool(const char* cls, const char* name, const char* sig, std::vector<jvalue> args = {}) {
        return call(cls, name, sig, [&](jclass c, jmethodID m) {
                   jvalue v{};
                   v.z = env_->CallStaticBooleanMethodA(c, m, args.data());
                   return v;
               }).z == JNI_TRUE;
    }
    // Only for results in printable ASCII, which JNI's modified UTF-8 keeps as is.
    std::string callText(const char* cls, const char* name, const char* sig) {
        // The returned string is a local reference owned by this function, deleted once its
        // characters are copied into out. A null from Java, or a failed call, becomes an empty
        // text.
        auto s = static_cast<jstring>(call(cls, name, sig, [&](jclass c, jmethodID m) {
                                          jvalue v{};
                                          v.l = env_->CallStaticObjectMethod(c, m);
                                          return v;
                                      }).l);
        if (!s) return {};
        const char* chars = env_->GetStringUTFChars(s, nullptr);
        std::string out = chars ? chars : "";
        env_->ReleaseStringUTFChars(s, chars);
        env_->DeleteLocalRef(s);
        return out;
    }
    // A null pointer becomes a Java null and not an empty string, a difference the null-text test
    // depends on. The local reference is left for the frame pushed in enterJava to free.
    jvalue text(const char* s) {
        jvalue v{};
        v.l = s ? env_->NewStringUTF(s) : nullptr;
        return v;
    }

private:
    template <class F>
    jvalue call(const char* cls, const char* name, const char* sig, F&& invoke) {
        // Each lookup runs only if the one before it succeeded, because JNI forbids most calls
        // while an exception is pending. One check at the end then covers a class not found, a
        // method not found and an exception thrown by the method itself.
        jvalue result{};
        jclass c = env_->FindClass(cls);
        jmethodID m = c ? env_->GetStaticMethodID(c, name, sig) : nullptr;
        if (m) result = invoke(c, m);
        if (env_->ExceptionCheck()) {
            env_->ExceptionDescribe();  // prints and clears
            // This failure does not stop the test. With the exception cleared, the caller goes on
            // with a zeroed result and later JNI calls remain allowed.
            ADD_FAILURE() << "Java failed in " << cls << "." << name << sig;
        }
        env_->DeleteLocalRef(c);
        return result;
    }
    JNIEnv* env_;
};

// A closing newline adds no empty line: "a\nb\n" gives {"a", "b"}. Empty text gives an empty list,
// so "no calls recorded" compares equal to {}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Keeps the order of the log and drops entries that are not errors, so tests can compare exact
// counts whatever else is logged.
std::vector<std::string> errorsOf(const MemoryLog& log) {
    std::vector<std::string> out;
    for (const auto& e : log.entries)
        if (e.isError) out.push_back(e.text);
    return out;
}

// The Java side starts each test as in a fresh process, and a test fails on
// anything -Xcheck:jni reports about it.
class JavaSide {
protected:
    // Returns false when the VM could not be made or this thread has no environment; callers must
    // stop then, as java is still empty. The output is discarded last, so anything printed before
    // the test proper, by the reset included, is not held against it.
    bool enterJava() {
        vm = testVm();
        env = envOf(vm);
        if (!env) return false;
        env->PushLocalFrame(32);  // the main thread never returns to Java to free them
        java.emplace(env);
        java->callVoid(kActivity, "reset", "()V");
        takeVmOutput();
        return true;
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so env may be null here.
    // Waiting for the answering threads comes first and the output is read last, so complaints
    // from those threads and from popping the frame still count against this test. Popping also
    // ends every local reference made on this thread since enterJava.
    void leaveJava() {
        if (!env) return;
        java->callVoid(kActivity, "awaitAnswers", "()V");
        env->PopLocalFrame(nullptr);
        const std::string vmOutput = takeVmOutput();
        EXPECT_EQ(vmOutput.find("WARNING"), std::string::npos) << vmOutput;
        EXPECT_EQ(vmOutput.find("FATAL"), std::string::npos) << vmOutput;
    }
    // Gives one entry per call since the previous take. The table tests compare the whole list
    // after each case and so depend on earlier calls being gone.
    std::vector<std::string> takeCalls() {
        return lines(java->callText(kActivity, "takeCalls", "()Ljava/lang/String;"));
    }
    // Some activity methods answer from threads of their own; call this before reading an inbox
    // that should hold their answers.
    void awaitAnswers() { java->callVoid(kActivity, "awaitAnswers", "()V"); }

    // The VM pointer may be used from any thread, while env and java belong to the thread that ran
    // enterJava.
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    std::optional<Java> java;
};

class JniInteropTest : public ::testing::Test, protected JavaSide {
protected:
    // The VM has to exist before the interop can be built on it. An error logged during
    // construction ends the test at once, since it would otherwise be mixed up with the errors a
    // test counts; front() is evaluated only when that list is not empty.
    void SetUp() override {
        ASSERT_TRUE(enterJava()) << "no Java VM with the class path " VELNOR_TEST_CLASSPATH;
        interop = std::make_unique<JniInterop>(vm, log);
        ASSERT_TRUE(errorsOf(log).empty()) << errorsOf(log).front();
    }
    // The interop goes while the Java side is still being watched, so what its destruction does
    // through JNI falls under the output check in leaveJava.
    void TearDown() override {
        interop.reset();
        leaveJava();
    }

    // Two things can go wrong: an empty optional, when the read failed or the field holds null,
    // and a null handle inside a full one. After a failure the caller receives handle 0 and
    // carries on.
    JavaObject activity() {
        const auto a = interop->getStaticObjectField(kPlayer, "currentActivity");
        EXPECT_TRUE(a && *a) << "no activity";
        return a.value_or(JavaObject{});
    }
    void call(JavaObject target, const char* method, std::vector<JavaArg> args = {}) {
        interop->callVoid(target, method, args);
    }

    // Declared before interop, which is given this log, so that it is destroyed after it.
    MemoryLog log;
    std::unique_ptr<JniInterop> interop;
};

// --- static fields -----------------------------------------------------------

TEST_F(JniInteropTest, ReadsTheActivityAndKeepsItCallable) {
    // Both handles refer to one Java object. Calling through each of them after a collection shows
    // that neither relies on the other, nor on a reference that ended with the read.
    const JavaObject first = activity();
    const JavaObject second = activity();
    EXPECT_NE(first, second) << "each read is its own handle";
    java->callVoid("java/lang/System", "gc", "()V");  // the handles hold global references
    call(first, "SDK_Login", {JavaArg::string("DEFAULT")});
    call(second, "getChannelId");
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{R"(SDK_Login("DEFAULT"))", "getChannelId()"}));
    EXPECT_TRUE(errorsOf(log).empty());
}

// The report column has three states. Null means that no value is expected; text means that the
// object records that line; "" means a value without a report() method. For "array" the handle is
// valid, the call to report() logs an error and records nothing, and the log is cleared so that
// the later check for no errors holds.
TEST_F(JniInteropTest, StaticFieldsOfEveryKind) {
    struct Case {
        const char* className;
        const char* field;
        const char* report;  // the line the object's report() records; "" for an object without one
        const char* error;   // fragment of the one error line; null for none
    };
    const Case cases[] = {
        {kProbe, "asObject", R"(report("asObject"))", nullptr},
        {kProbe, "hidden", R"(report("hidden"))", nullptr},  // private
        {kProbe, "array", "", nullptr},
        {kProbe, "nothing", nullptr, nullptr},  // holds null: nothing, and no failure
        {kProbe, "number", nullptr, "field com/velnor/app/TestProbe.number does not hold an object"},
        {kProbe, "instanceField", nullptr, "java.lang.NoSuchFieldError"},
        {kProbe, "missing", nullptr, "java.lang.NoSuchFieldException: missing"},
        // The first read in a process sees the initialiser fail, later ones an unusable class.
        {"com/velnor/app/TestProbe$Failing", "value", nullptr, "TestProbe$Failing"},
        {"com/velnor/app/Missing", "currentActivity", nullptr, "class com/velnor/app/Missing not found"},
        {"com.velnor.app.VelnorPlayer", "currentActivity", nullptr, "not found"},  // dotted is not a JNI name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + "." + c.field);
        log.entries.clear();
        const auto value = interop->getStaticObjectField(c.className, c.field);
        // A fatal check, because the code below dereferences both value and report on the strength
        // of it: a value present implies that report is not null.
        ASSERT_EQ(value.has_value(), c.report != nullptr);
        if (value) {
            EXPECT_TRUE(*value);
            call(*value, "report");
            // Tests the first character of report, so "" expects an empty list of calls rather
            // than a list holding one empty line.
            const std::vector<std::string> expected =
                *c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{};
            EXPECT_EQ(takeCalls(), expected);
            if (!*c.report) log.entries.clear();  // an array has no report(): that error is not under test
        }
        const auto errors = errorsOf(log);
        if (c.error) {
            // Exactly one line: a failure must be neither silent nor reported twice. The check is
            // fatal because errors[0] is read next.
            ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        }
    }
}

// --- calls -----------------------------------------------------------------

TEST_F(JniInteropTest, EverySdkMethodGetsItsSignatureAndArguments) {
    struct Case {
        const char* method;
        std::vector<JavaArg> args;
        const char* recorded;
    };
    const auto text = JavaArg::string;
    // A default JavaArg is a null text. It still counts as a String in the signature, so
    // SDK_Logout with one null finds the method that takes a String and records "null", whereas an
    // empty argument list would look for a method without parameters.
    const JavaArg null{};
    const std::vector<Case> cases = {
        {"SDK_SetListener", {text("ADManager")}, R"(SDK_SetListener("ADManager"))"},
        {"SDK_Login", {text("DEFAULT")}, R"(SDK_Login("DEFAULT"))"},
        {"SDK_Logout", {null}, "SDK_Logout(null)"},
        {"SDK_Logout", {text(std::string("a\0b", 3))}, R"(SDK_Logout("a\u0000b"))"},
        {"SDK_Exit", {text(R"({"roleId":"7"})")}, R"(SDK_Exit("{\"roleId\":\"7\"}"))"},
        {"SDK_Pay",
         {text("alipay"), JavaArg::integer(600), text("coins"), null, text(""), text("{}")},
         R"(SDK_Pay("alipay", 600, "coins", null, "", "{}"))"},
        {"SDK_Pay",
         {null, JavaArg::integer(INT32_MIN), null, null, null, null},
         "SDK_Pay(null, -2147483648, null, null, null, null)"},
        {"SDK_Pay",
         {text("t"), JavaArg::integer(INT32_MAX), text("n"), text("i"), text("e"), text("j")},
         R"(SDK_Pay("t", 2147483647, "n", "i", "e", "j"))"},
        {"getGameServerList", {}, "getGameServerList()"},
        {"checkSingleOrder", {}, "checkSingleOrder()"},
        // U+65E0 and U+1F600: the second becomes a surrogate pair in Java.
        {"SDK_GameRoleLogin", {text("\xE6\x97\xA0\xF0\x9F\x98\x80")}, R"(SDK_GameRoleLogin("\u65E0\uD83D\uDE00"))"},
        {"SDK_SubmitExtendData", {text("levelUp"), null}, R"(SDK_SubmitExtendData("levelUp", null))"},
        {"showAd", {text("rewardAD"), text("pos_1")}, R"(showAd("rewardAD", "pos_1"))"},
        {"jumpLeisureSubject", {}, "jumpLeisureSubject()"},
        {"getChannelId", {}, "getChannelId()"},
    };
    const JavaObject target = activity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        interop->callVoid(target, c.method, c.args);
        // The call is recorded before callVoid returns, so no wait is needed to see it. The wait
        // at the end of the loop is for the answers, so that no answering thread of one case is
        // still running in the next.
        EXPECT_EQ(takeCalls(), std::vector<std::string>{c.recorded});
        EXPECT_TRUE(errorsOf(log).empty()) << ::testing::PrintToString(errorsOf(log));
        awaitAnswers();
    }
}

// The interop builds the signature from the arguments alone, and JNI wants an exact match.
// SDK_Login without arguments is looked up as SDK_Login()V, and six texts for SDK_Pay give six
// String parameters where the second should be an int; both end in NoSuchMethodError without
// reaching the activity.
TEST_F(JniInteropTest, FailedCallsAreOneErrorLineAndLeaveTheVmUsable) {
    enum class Target { Activity, Null, Unknown };
    struct Case {
        const char* what;
        Target target;
        const char* method;
        std::vector<JavaArg> args;
        // Filled for failWith alone, which records its call before it throws; the other cases fail
        // before any activity code runs.
        std::vector<std::string> recorded;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no such method",
         Target::Activity,
         "SDK_Missing",
         {},
         {},
         "calling SDK_Missing()V: java.lang.NoSuchMethodError"},
        {"too few arguments",
         Target::Activity,
         "SDK_Login",
         {},
         {},
         "calling SDK_Login()V: java.lang.NoSuchMethodError"},
        {"a text for the int",
         Target::Activity,
         "SDK_Pay",
         std::vector<JavaArg>(6, JavaArg::string("1")),
         {},
         "calling SDK_Pay(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
         "String;Ljava/lang/String;)V: java.lang.NoSuchMethodError"},
        {"Java throws",
         Target::Activity,
         "failWith",
         {JavaArg::string("boom")},
         {R"(failWith("boom"))"},
         "calling failWith(Ljava/lang/String;)V: java.lang.IllegalStateException: boom"},
        {"null target", Target::Null, "SDK_Login", {JavaArg::string("DEFAULT")}, {}, "no Java object has handle 0"},
        {"unknown target", Target::Unknown, "getChannelId", {}, {}, "no Java object has handle 999999"},
    };
    const JavaObject target = activity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.entries.clear();
        // Null is a default handle, reported as 0. 999999 is far above the number of handles this
        // test obtains, so no object stands behind it.
        const JavaObject to = c.target == Target::Activity ? target
                              : c.target == Target::Null   ? JavaObject{}
                                                           : JavaObject{999999};
        interop->callVoid(to, c.method, c.args);
        EXPECT_EQ(takeCalls(), c.recorded);
        const auto errors = errorsOf(log);
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];

        // Nothing is left pending: the next call goes through.
        call(target, "getGameServerList");
        EXPECT_EQ(takeCalls(), std::vector<std::string>{"getGameServerList()"});
        // Still one line, the one from the failed call: the follow-up call added no error of its
        // own.
        EXPECT_EQ(errorsOf(log).size(), 1u);
    }
}

// --- threads -----------------------------------------------------------------

TEST_F(JniInteropTest, AThreadUnknownToTheVmIsAttachedForTheCallAndDetachedAtItsEnd) {
    // A plain bool is enough, since the worker writes it and this thread reads it after join.
    bool aliveInside = false;
    std::thread worker([&] {
        call(activity(), "SDK_Exit", {JavaArg::string("{}")});
        // The environment is there only because the interop left the thread attached when its call
        // returned. The fixture's java object cannot be used on this thread, so a second Java is
        // built on the worker's own environment.
        JNIEnv* mine = envOf(vm);  // attached by the interop
        if (!mine) return;
        jvalue name{};
        name.l = mine->NewStringUTF("velnor-native");
        aliveInside = Java(mine).callBool(kProbe, "threadAlive", "(Ljava/lang/String;)Z", {name});
    });
    // join returns after the thread has fully ended, its thread-exit cleanup included, so the
    // check that it is no longer alive in Java cannot run too early.
    worker.join();
    EXPECT_TRUE(aliveInside) << "the calling thread was not attached under its name";
    EXPECT_FALSE(java->callBool(kProbe, "threadAlive", "(Ljava/lang/String;)Z", {java->text("velnor-native")}))
        << "the thread ended still attached";
    EXPECT_EQ(takeCalls(), std::vector<std::string>{R"(SDK_Exit("{}"))"});
    EXPECT_TRUE(errorsOf(log).empty()) << ::testing::PrintToString(errorsOf(log));
}

// Android's case: app classes are seen only by the app's class loader, not by
// FindClass on a natively attached thread.
TEST_F(JniInteropTest, ClassesOfTheConstructingThreadsLoaderAreFoundFromAnyThread) {
    constexpr const char* kIsolated = "com/velnor/isolated/IsolatedPlayer";
    // Every use starts a fresh native thread, so neither the class lookup nor the call can lean on
    // the main thread. When the class is not found there is no handle and nothing is called, which
    // shows as an empty list of calls.
    const auto readAndCall = [&](JniInterop& i) {
        std::thread worker([&] {
            if (const auto a = i.getStaticObjectField(kIsolated, "currentActivity"))
                i.callVoid(*a, "SDK_Login", std::vector<JavaArg>{JavaArg::string("DEFAULT")});
        });
        worker.join();
    };

    readAndCall(*interop);  // built on a thread whose loader does not see the class
    EXPECT_TRUE(takeCalls().empty());
    ASSERT_EQ(errorsOf(log), std::vector<std::string>{"JNI: class com/velnor/isolated/IsolatedPlayer not found"});

    // The context loader is changed only while the second interop is being built and put back
    // before the read. The class is then found from a new thread, so the loader must have been
    // kept at construction and not looked up at the time of the call.
    java->callVoid(kProbe, "useContextLoader", "(Ljava/lang/String;)V", {java->text(VELNOR_TEST_ISOLATED_JAR)});
    MemoryLog otherLog;
    auto withLoader = std::make_unique<JniInterop>(vm, otherLog);
    java->callVoid(kProbe, "restoreContextLoader", "()V");
    readAndCall(*withLoader);
    // Destroyed before its log is examined, so an error logged on the way out would also fail the
    // test.
    withLoader.reset();
    EXPECT_EQ(takeCalls(), std::vector<std::string>{R"(SDK_Login("DEFAULT"))"});
    EXPECT_TRUE(errorsOf(otherLog).empty()) << ::testing::PrintToString(errorsOf(otherLog));
}

// --- messages from Java --------------------------------------------------------

// "object.method(text)" per message, in inbox order.
std::vector<std::string> shown(const std::vector<JavaMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.object + "." + m.method + "(" + m.text + ")");
    return out;
}

TEST_F(JniInteropTest, AnAnswerOnTheCallingThreadIsInTheInboxWhenTheCallReturns) {
    // No awaitAnswers here: SDK_Login answers on the calling thread before it returns, and the
    // message must already be queued. The name passed to SDK_SetListener is the object the answer
    // is addressed to.
    const JavaObject a = activity();
    call(a, "SDK_SetListener", {JavaArg::string("ADManager")});
    call(a, "SDK_Login", {JavaArg::string("DEFAULT")});
    // The open id holds U+65E0 and U+1F600, sent by Java as UTF-16.
    EXPECT_EQ(shown(interop->inbox().take()),
              std::vector<std::string>{
                  "ADManager.loginCb({\"code\":0,\"data\":{\"dvOpenId\":\"u\xE6\x97\xA0\xF0\x9F\x98\x80\"}})"});
    // take() hands the messages over and leaves the inbox empty, so none is delivered twice.
    EXPECT_TRUE(interop->inbox().take().empty());
}

TEST_F(JniInteropTest, MessagesFromJavaThreadsArriveInTheOrderEachSentThem) {
    const JavaObject a = activity();
    call(a, "SDK_SetListener", {JavaArg::string("ADManager")});
    call(a, "getChannelId");                        // answers at once
    call(a, "sendBurst", {JavaArg::integer(300)});  // these two answer from threads of their own
    call(a, "showAd", {JavaArg::string("rewardAD"), JavaArg::string("pos_1")});
    awaitAnswers();

    const auto messages = interop->inbox().take();
    // 1 channel id, 300 burst messages and 2 advert answers make 303. The channel id must come
    // first because it was answered before the other two threads were started. Those two may
    // interleave freely, so the messages are sorted by method below and the order is checked
    // within each sender.
    ASSERT_EQ(messages.size(), 303u);
    EXPECT_EQ(shown({messages.front()}).front(), R"(ADManager.getChannelIdCb({"code":0,"data":{"channelId":"test"}}))");
    std::vector<std::string> burst, ad;
    for (const auto& m : messages) {
        EXPECT_EQ(m.object, "ADManager");
        if (m.method == "burst") burst.push_back(m.text);
        if (m.method == "showAdCb") ad.push_back(m.text);
    }
    ASSERT_EQ(burst.size(), 300u);
    // Each burst message carries its own number as text, "0" to "299", so a lost, repeated or
    // swapped message shows up at its index.
    for (std::size_t i = 0; i < burst.size(); ++i) EXPECT_EQ(burst[i], std::to_string(i));
    EXPECT_EQ(ad, (std::vector<std::string>{R"({"code":0})", R"({"code":3})"}));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{R"(SDK_SetListener("ADManager"))", "getChannelId()",
                                                     "sendBurst(300)", R"(showAd("rewardAD", "pos_1"))"}));
}

TEST_F(JniInteropTest, NullTextsArriveEmptyAndOnlyTheLiveInteropReceives) {
    // Goes straight to the Java method that delivers messages, without the activity, so that nulls
    // can be sent in any position.
    const auto send = [&](const char* object, const char* method, const char* message) {
        java->callVoid("com/velnor/app/NativeBridge", "sendMessage",
                       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                       {java->text(object), java->text(method), java->text(message)});
    };
    send(nullptr, nullptr, nullptr);
    send("o", nullptr, "x");
    EXPECT_EQ(shown(interop->inbox().take()), (std::vector<std::string>{".()", "o.(x)"}));

    interop.reset();
    send("o", "dropped", "");  // nobody to receive it: no crash, and not kept for later
    // The new interop starts with an inbox of its own. Finding just "kept" in it shows both that
    // receiving works again after a replacement and that the message sent in between was not
    // stored.
    interop = std::make_unique<JniInterop>(vm, log);
    send("o", "kept", "");
    EXPECT_EQ(shown(interop->inbox().take()), std::vector<std::string>{"o.kept()"});
}

// --- the game's SDK bridge over JNI --------------------------------------------

class SdkThroughJniTest : public enginetest::EngineFixture, protected JavaSide {
protected:
    // The SDK facade keeps state for the whole process, so it is reset before the new interop and
    // log are handed to it. jni owns the interop; the fixture's interop member and the current
    // Android interop are plain pointers to the same object and must not be used after jni is
    // reset.
    void SetUp() override {
        ASSERT_TRUE(enterJava()) << "no Java VM with the class path " VELNOR_TEST_CLASSPATH;
        draviksdk::resetForTesting();
        jni = std::make_unique<JniInterop>(vm, log);
        interop = jni.get();
        platform::setCurrentAndroidInterop(jni.get());
        draviksdk::setLog(&log);
        registry.add<enginetest::RecordingListener>("RecordingListener");
    }
    // The engine shuts down first, while the interop it points to still exists. Then the facade is
    // reset, the interop destroyed, and the Java side checked last so that the whole teardown is
    // covered.
    void TearDown() override {
        shutdown();
        draviksdk::resetForTesting();
        jni.reset();
        leaveJava();
    }

    std::unique_ptr<JniInterop> jni;
};

TEST_F(SdkThroughJniTest, EveryFacadeOperationReachesJavaAndTheAnswersReachTheListener) {
    // The object's name matters: setListener passes a component, yet what reaches Java is the name
    // of the object that carries it, "ADManager".
    platform::GameObject& object = world().createObject("ADManager", nullptr, true);
    auto& listener = world().addComponent<enginetest::RecordingListener>(object);
    world().activate(object);

    using draviksdk::DravikSDK;
    // Each request goes through the facade, and recorded is what must arrive in Java: std::nullopt
    // as null, and the amount -600 with its sign and value unchanged.
    struct Case {
        std::function<void(DravikSDK&)> request;
        const char* recorded;
    };
    const Case cases[] = {
        {[&](DravikSDK& s) { s.setListener(&listener); }, R"(SDK_SetListener("ADManager"))"},
        {[](DravikSDK& s) { s.login(); }, R"(SDK_Login("DEFAULT"))"},
        {[](DravikSDK& s) { s.logout(std::nullopt); }, "SDK_Logout(null)"},
        {[](DravikSDK& s) { s.exit(R"({"roleId":"7"})"); }, R"(SDK_Exit("{\"roleId\":\"7\"}"))"},
        {[](DravikSDK& s) { s.pay("alipay", -600, "coins", "p1", std::nullopt, "{}"); },
         R"(SDK_Pay("alipay", -600, "coins", "p1", null, "{}"))"},
        {[](DravikSDK& s) { s.getGameServerList(); }, "getGameServerList()"},
        {[](DravikSDK& s) { s.checkSingleOrder(); }, "checkSingleOrder()"},
        {[](DravikSDK& s) { s.gameRoleLogin("\xE6\x97\xA0"); }, R"(SDK_GameRoleLogin("\u65E0"))"},
        {[](DravikSDK& s) { s.submitExtendData("levelUp", std::nullopt); }, R"(SDK_SubmitExtendData("levelUp", null))"},
        {[](DravikSDK& s) { s.showAd("rewardAD", "pos_1"); }, R"(showAd("rewardAD", "pos_1"))"},
        {[](DravikSDK& s) { s.jumpLeisureSubject(); }, "jumpLeisureSubject()"},
        {[](DravikSDK& s) { s.getChannelId(); }, "getChannelId()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        c.request(DravikSDK::getInstance());
        EXPECT_EQ(takeCalls(), std::vector<std::string>{c.recorded});
        awaitAnswers();  // keeps the answers in request order
    }
    EXPECT_TRUE(errorsOf(log).empty()) << ::testing::PrintToString(errorsOf(log));

    EXPECT_TRUE(listener.got.empty()) << "answers wait for the frame";
    // One frame is enough to deliver all the waiting messages. Five answers come from twelve
    // requests: one each for login, exit and the channel id, and two for the advert; the other
    // requests get none.
    frames(1);
    EXPECT_EQ(listener.got, (std::vector<std::string>{
                                "loginCb {\"code\":0,\"data\":{\"dvOpenId\":\"u\xE6\x97\xA0\xF0\x9F\x98\x80\"}}",
                                R"(exitCb {"code":0})",
                                R"(showAdCb {"code":0})",
                                R"(showAdCb {"code":3})",
                                R"(getChannelIdCb {"code":0,"data":{"channelId":"test"}})",
                            }));
}

// Any Java code in the process can call NativeBridge: only the listener's
// operations on its object get through, not the game's own methods.
TEST_F(SdkThroughJniTest, JavaCanCallOnlyTheListenerOperationsOfTheRegisteredObject) {
    draviksdk::registerComponents(registry);
    platform::GameObject& object = world().createObject("ADManager", nullptr, true);
    auto& ads = world().addComponent<draviksdk::ADManager>(object);
    world().activate(object);  // registers with Java
    frames(1);                 // starts: asks for the channel id
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{R"(SDK_SetListener("ADManager"))", "getChannelId()"}));
    // Set by hand so that the check after the frame would notice any message that cleared it.
    ads.isgotreward = true;
    // Drops what start-up logged, so that the comparison below sees the refusals alone.
    log.entries.clear();

    const auto send = [&](const char* to, const char* method, const char* message) {
        java->callVoid("com/velnor/app/NativeBridge", "sendMessage",
                       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                       {java->text(to), java->text(method), java->text(message)});
    };
    // The first two name methods of the component itself and the third is a listener callback.
    // Refusal happens when the frame delivers them, not on sending: two error lines in sending
    // order, and none for showAdCb.
    send("ADManager", "login", "");
    send("ADManager", "showAD", "pos_1");
    send("ADManager", "showAdCb", R"({"code":0})");
    frames(1);
    EXPECT_TRUE(takeCalls().empty()) << "no login and no advert were asked of the SDK";
    EXPECT_TRUE(ads.isgotreward);
    EXPECT_EQ(errorsOf(log),
              (std::vector<std::string>{R"(message login for "ADManager" refused: not a method Java may call)",
                                        R"(message showAD for "ADManager" refused: not a method Java may call)"}));
}

// --- text conversion ---------------------------------------------------------

TEST(JniTextTest, Utf8AndUtf16) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // Checked in both directions. The pair for U+1F600 is worked out by taking away 0x10000,
    // leaving 0xF600: its upper bits, 0x3D, give D83D and its lower ten bits, 0x200, give DE00.
    // The text with a NUL needs an explicit length, or it would end after "a".
    const Case both[] = {
        {"", u""},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xC3\xA9\xE6\x97\xA0", u"\u00E9\u65E0"},
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", u"\xD83D\xDE00\xDBFF\xDFFF"},  // U+1F600, U+10FFFF
    };
    for (const Case& c : both) {
        EXPECT_EQ(platform::utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(platform::utf16ToUtf8(c.utf16), c.utf8);
    }
    // One way only, since the original bytes cannot be recovered from U+FFFD. Every byte of a bad
    // sequence is replaced separately: the three bytes of an encoded surrogate give three marks
    // and a sequence cut after two bytes gives two. The literal is split before "b" because b is a
    // hex digit and would join the escape.
    const Case badUtf8[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong NUL, JNI's own form
        {"\xED\xA0\xBD", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xE6\x97", u"\uFFFD\uFFFD"},                      // cut short
    };
    for (const Case& c : badUtf8) EXPECT_EQ(platform::utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    // A surrogate without its partner has no UTF-8 form, so each becomes EF BF BD, the encoding of
    // U+FFFD, and the letters around it are kept.
    EXPECT_EQ(platform::utf16ToUtf8(u"a\xD83D"
                                    "b\xDE00"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");  // lone surrogates
}

}  // namespace
}  // namespace jnitest

#if defined(__SANITIZE_ADDRESS__)
// The VM handles SIGSEGV itself and lives to the end on purpose; ctest sets
// the same, this is for runs of the binary by hand.
extern "C" const char* __asan_default_options() { return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0"; }
#endif
