// What the game asks of an Android runtime: read a static object field of a
// Java class, call a void Java method by name, and receive messages that Java
// sends to a named scene object.
//
// Two implementations exist: JNI against a real Java VM (platform/jni), and a
// stand-in for desktops and headless runs that answers as the publisher's SDK
// would (platform/desktop/sdk_standin). Messages may be posted from any
// thread; the engine delivers them on its own thread, between frames, by
// calling the named method on the named object (Engine::deliverMessages),
// but only to the message receiver the game has set: any code in the app's
// process can send a message, so a message reaches nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A Java object held by the interop; 0 is Java's null.
struct JavaObject {
    std::uint64_t handle = 0;
    explicit operator bool() const { return handle != 0; }
    bool operator==(const JavaObject&) const = default;
};

// One argument of a Java call: a Java string, null, or a Java int.
struct JavaArg {
    enum class Kind { Text, Null, Int };
    Kind kind = Kind::Null;
    std::string text;
    std::int32_t number = 0;

    static JavaArg string(std::string_view t) { return {Kind::Text, std::string(t), 0}; }
    // An absent text is Java's null.
    static JavaArg stringOrNull(const std::optional<std::string>& t) { return t ? string(*t) : JavaArg{}; }
    static JavaArg integer(std::int32_t n) { return {Kind::Int, {}, n}; }
    bool operator==(const JavaArg&) const = default;
};

// A message from Java for the scene object `object`: call `method` with `text`.
struct JavaMessage {
    std::string object;
    std::string method;
    std::string text;
};

// The one scene object Java may send messages to and the methods it may
// call on it; a message for anything else is refused.
struct MessageReceiver {
    std::string object;
    std::vector<std::string> methods;

    bool accepts(const JavaMessage& m) const;
};

// Messages posted from Java threads, taken by the engine's thread.
class MessageInbox {
public:
    void post(JavaMessage message) {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(message));
    }
    // Everything posted so far, in posting order; the inbox is left empty.
    std::vector<JavaMessage> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<JavaMessage> out;
        out.swap(pending_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<JavaMessage> pending_;
};

class AndroidInterop {
public:
    virtual ~AndroidInterop() = default;

    // The value of a static object field; nothing when the class or the field
    // does not exist or holds null.
    virtual std::optional<JavaObject> getStaticObjectField(std::string_view className, std::string_view field) = 0;
    // Calls `void method(args...)` on `target`; the Java signature follows
    // from the arguments (String for texts and nulls, int for numbers). A
    // failure is logged by the implementation and otherwise ignored.
    virtual void callVoid(JavaObject target, std::string_view method, std::span<const JavaArg> args) = 0;

    // Where Java's messages to scene objects arrive.
    MessageInbox& inbox() { return inbox_; }

    // Who may receive them; none until set, so every message is refused.
    // Set and read on the engine's thread only.
    void setMessageReceiver(MessageReceiver receiver) { receiver_ = std::move(receiver); }
    const std::optional<MessageReceiver>& messageReceiver() const { return receiver_; }

    // Called by the engine once a frame with its real frame time, so that a
    // stand-in can answer after a delay; a real runtime needs nothing.
    virtual void tick(double /*realSeconds*/) {}

private:
    MessageInbox inbox_;
    std::optional<MessageReceiver> receiver_;
};

// The interop the game's SDK bridge uses: set once at start-up by the
// application (and by tests), before the bridge is first used.
AndroidInterop* currentAndroidInterop();
void setCurrentAndroidInterop(AndroidInterop* interop);

}  // namespace platform
