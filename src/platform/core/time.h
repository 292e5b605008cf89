// The clock as the game sees it. The host hands each frame's duration to World::frame; the core
// never reads a wall clock.
#pragma once

namespace platform::core {

struct Time {
  // Seconds of game time this frame: the host's frame time times the time scale. Inside a
  // physics step it is the fixed step.
  float delta_time = 0.0f;
  // The frame time before scaling.
  float unscaled_delta_time = 0.0f;
  // Game time since the application started (scaled; it survives scene loads).
  float time = 0.0f;
  float unscaled_time = 0.0f;
  float time_scale = 1.0f;
  // The physics step.
  float fixed_delta_time = 0.02f;
  // Frames since the application started; the first frame is 1.
  long frame_count = 0;
  // At most this many physics steps catch up in one frame; time beyond them is dropped.
  int max_steps_per_frame = 8;
  // Longest frame time the host may hand in; longer frames are clamped to it.
  float max_frame_time = 1.0f / 3.0f;
  bool in_fixed_step = false;
};

}  // namespace platform::core
