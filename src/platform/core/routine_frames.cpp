// The recycling of routine frames: one free list per size class of 64 bytes, up to 2 KiB; a
// bigger frame comes straight from the heap. Builds under AddressSanitizer skip the recycling,
// so that a frame used after its run ended is still caught.
#include "platform/core/routine_frames.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TAPDRIFT_FRAMES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAPDRIFT_FRAMES_FROM_HEAP 1
#endif
#endif

namespace platform::core::routine_frames {

namespace {

constexpr std::size_t k_granule = 64;
constexpr std::size_t k_classes = 32;
// Free frames kept per class: more than the routines a scene keeps alive, few enough that a
// burst does not hold on to much memory.
constexpr std::size_t k_kept_per_class = 512;

struct FreeFrame {
  FreeFrame* next;
};

struct Pool {
  FreeFrame* head[k_classes] = {};
  std::size_t count[k_classes] = {};
  ~Pool() {
    for (FreeFrame* f : head)
      while (f) {
        FreeFrame* next = f->next;
        ::operator delete(f);
        f = next;
      }
  }
};

thread_local Pool pool;

std::size_t class_of(std::size_t size) { return size == 0 ? 0 : (size - 1) / k_granule; }

}  // namespace

void* allocate(std::size_t size) {
#ifndef TAPDRIFT_FRAMES_FROM_HEAP
  if (const std::size_t c = class_of(size); c < k_classes) {
    if (FreeFrame* f = pool.head[c]) {
      pool.head[c] = f->next;
      --pool.count[c];
      return f;
    }
    return ::operator new((c + 1) * k_granule);
  }
#endif
  return ::operator new(size);
}

void release(void* block, std::size_t size) noexcept {
#ifndef TAPDRIFT_FRAMES_FROM_HEAP
  if (const std::size_t c = class_of(size); c < k_classes && pool.count[c] < k_kept_per_class) {
    auto* f = static_cast<FreeFrame*>(block);
    f->next = pool.head[c];
    pool.head[c] = f;
    ++pool.count[c];
    return;
  }
#endif
  ::operator delete(block);
}

}  // namespace platform::core::routine_frames
