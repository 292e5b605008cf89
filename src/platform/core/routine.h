// Routines: C++20 coroutines that wait game time or the end of the frame.
//
//   Routine hover(float t) {
//     co_await wait_seconds(t);   // game time, scaled by the time scale
//     co_await end_of_frame();    // after the frame was drawn
//     co_await next_frame();      // in the next frame's routine phase
//   }
//   start_routine(hover(1.0f));
//
// A routine belongs to the behaviour that started it and is dropped (its frame destroyed) when
// that behaviour is removed or its object deactivated. Many runs of one routine may be alive.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/core/coroutine.h"
#include "platform/core/routine_frames.h"

namespace platform::core {

class Scheduler;

struct RoutineId {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const RoutineId&, const RoutineId&) = default;
};

class Routine {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    std::uint32_t slot = 0;
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
    // Frames are recycled (routine_frames.h): starting a routine in steady play costs no heap.
    static void* operator new(std::size_t size) { return routine_frames::allocate(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { routine_frames::release(frame, size); }
  };
  using handle_type = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(handle_type h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  // Hands the coroutine frame to the scheduler.
  handle_type release() {
    auto h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  handle_type h_;
};

// Awaitables. Each suspends the routine and registers it with its scheduler.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::handle_type h) const;
  void await_resume() const noexcept {}
};
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::handle_type h) const;
  void await_resume() const noexcept {}
};
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::handle_type h) const;
  void await_resume() const noexcept {}
};

inline WaitSeconds wait_seconds(float s) { return {s}; }
inline EndOfFrame end_of_frame() { return {}; }
inline NextFrame next_frame() { return {}; }

}  // namespace platform::core
