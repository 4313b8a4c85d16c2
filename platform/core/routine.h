// Timed routines: C++ coroutines that wait on scaled or real time.
//
//     Routine countdown() {
//         co_await waitForSecondsRealtime(3);  // runs on while the game is paused
//         release();
//     }
//     startRoutine(countdown());
//
// A routine belongs to the component that started it and ends with the
// deactivation or destruction of that component's object. It first runs when
// started, up to its first wait; the engine resumes it after the frame's
// delayed calls once its wait is over.
#pragma once

#include <exception>
#include <utility>

// libc++ before 14 (the browser build's) has them only as std::experimental.
#if __has_include(<coroutine>)
#include <coroutine>
namespace platform::coro {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace platform::coro
#else
#include <experimental/coroutine>
namespace platform::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace platform::coro
#endif

namespace platform {

struct Wait {
    double seconds = 0;
    bool realtime = false;
};
inline Wait waitForSeconds(double seconds) { return {seconds, false}; }
inline Wait waitForSecondsRealtime(double seconds) { return {seconds, true}; }

class Routine {
public:
    struct promise_type {
        Wait pending{};
        std::exception_ptr failure;

        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failure = std::current_exception(); }

        auto await_transform(Wait w) {
            pending = w;
            return coro::suspend_always{};
        }
    };

    Routine() = default;
    explicit Routine(coro::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    // Runs to the next wait; rethrows what the routine threw.
    void resume() {
        handle_.resume();
        if (auto failure = std::exchange(handle_.promise().failure, nullptr)) std::rethrow_exception(failure);
    }
    Wait pendingWait() const { return handle_.promise().pending; }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    coro::coroutine_handle<promise_type> handle_{};
};

}  // namespace platform
