#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace fs {

class Scene;
class Behaviour;

// What a suspended timed sequence waits for.
struct WaitState {
    enum class Kind { None, GameTime, RealTime, NextFrame };
    Kind kind = Kind::None;
    double until = 0;         // in the clock of `kind`
    std::uint64_t frame = 0;  // the frame in which it suspended; it resumes in a later one
};

// A timed sequence: a C++20 coroutine started on a behaviour with StartCoroutine. It runs at
// once up to its first wait, then resumes in the frame loop when its wait is over, and is
// destroyed, never resumed, when its behaviour is destroyed or its object deactivated:
//
//     Routine GameManager::IArrow() {
//         co_await WaitForSeconds(4.0f);
//         NextHand();
//     }
class [[nodiscard]] Routine {
  public:
    struct promise_type {
        WaitState wait;
        Scene* scene = nullptr;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (m_handle)
            m_handle.destroy();
    }

    // Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(m_handle, {}); }

  private:
    explicit Routine(Handle h) : m_handle(h) {}
    Handle m_handle;
};

// Waits the given seconds of game time.
struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Waits the given seconds of real (unscaled) time.
struct WaitForSecondsRealtime {
    double seconds;
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Waits until the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Identifies a started sequence so that it can be stopped on its own.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

}  // namespace fs
