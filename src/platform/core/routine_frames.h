// Where routines' coroutine frames live. The game starts routines all the time (some behaviours
// start one every frame), and each run needs a frame on the heap: recycling the frames of
// finished runs by size keeps steady play free of heap allocations. Frames are made and freed
// on the thread that runs the world; each thread keeps its own frames.
#pragma once

#include <cstddef>

namespace platform::core::routine_frames {

// A block of at least `size` bytes, aligned as operator new aligns.
void* allocate(std::size_t size);
// Takes back a block from allocate(size), for reuse or to the heap.
void release(void* block, std::size_t size) noexcept;

}  // namespace platform::core::routine_frames
