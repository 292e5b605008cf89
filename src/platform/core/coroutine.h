// Selects the coroutine header: g++ 12 has <coroutine>; Emscripten's clang 14 only has the
// experimental one. Everything else in the engine names platform::core::coro.
#pragma once

#if defined(__clang__) && (__clang_major__ < 15) && __has_include(<experimental/coroutine>)
#include <experimental/coroutine>
namespace platform::core::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace platform::core::coro
#else
#include <coroutine>
namespace platform::core::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace platform::core::coro
#endif
