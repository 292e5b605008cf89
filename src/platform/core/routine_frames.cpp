// The recycling of routine frames: one free list per size class of 64 bytes, up to 2 KiB; a
// bigger frame comes straight from the heap. A class's frames are carved from slabs of 64 KiB
// (at least 16 frames), so a class is ready for hundreds of routines at once from its first use:
// the floating score starts a routine in every frame of its second of life, and a run of pickups
// keeps several of them alive together, about 400 routines, which frame-by-frame growth would
// meet one allocation at a time in the middle of play. Slabs are kept until the thread ends: at
// most what the busiest moment needed. Builds under AddressSanitizer skip the recycling, so that
// a frame used after its run ended is still caught.
#include "platform/core/routine_frames.h"

#include <algorithm>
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
constexpr std::size_t k_slab_bytes = 64 * 1024;
constexpr std::size_t k_min_frames_per_slab = 16;

struct FreeFrame {
  FreeFrame* next;
};

// A slab's first granule links it to the previous slab; its frames follow, each a whole number
// of granules, so they keep operator new's alignment.
struct SlabHeader {
  SlabHeader* next;
};
static_assert(sizeof(SlabHeader) <= k_granule);

struct Pool {
  FreeFrame* head[k_classes] = {};
  SlabHeader* slabs = nullptr;
  std::size_t in_use = 0;
  ~Pool() {
    // A routine still alive when its thread ends (one held by a static object) keeps its frame:
    // the slabs are then left to the process's end.
    if (in_use) return;
    while (slabs) {
      SlabHeader* next = slabs->next;
      ::operator delete(slabs);
      slabs = next;
    }
  }

  // Carves a new slab into free frames of class `c`.
  void grow(std::size_t c) {
    const std::size_t frame = (c + 1) * k_granule;
    const std::size_t count = std::max(k_min_frames_per_slab, k_slab_bytes / frame);
    auto* slab = static_cast<SlabHeader*>(::operator new(k_granule + count * frame));
    slab->next = slabs;
    slabs = slab;
    char* first = reinterpret_cast<char*>(slab) + k_granule;
    for (std::size_t i = count; i-- > 0;) {
      auto* f = reinterpret_cast<FreeFrame*>(first + i * frame);
      f->next = head[c];
      head[c] = f;
    }
  }
};

thread_local Pool pool;

[[maybe_unused]] std::size_t class_of(std::size_t size) { return size == 0 ? 0 : (size - 1) / k_granule; }

}  // namespace

void* allocate(std::size_t size) {
#ifndef TAPDRIFT_FRAMES_FROM_HEAP
  if (const std::size_t c = class_of(size); c < k_classes) {
    if (!pool.head[c]) pool.grow(c);
    FreeFrame* f = pool.head[c];
    pool.head[c] = f->next;
    ++pool.in_use;
    return f;
  }
#endif
  return ::operator new(size);
}

void release(void* block, std::size_t size) noexcept {
#ifndef TAPDRIFT_FRAMES_FROM_HEAP
  if (const std::size_t c = class_of(size); c < k_classes) {
    auto* f = static_cast<FreeFrame*>(block);
    f->next = pool.head[c];
    pool.head[c] = f;
    --pool.in_use;
    return;
  }
#endif
  ::operator delete(block);
}

}  // namespace platform::core::routine_frames
