// The clock as the game sees it. The host hands each frame's duration to World::frame; the core
// never reads a wall clock. Durations of one frame are floats; the running clocks are doubles,
// which keep 1/60 s steps exact to well under a microsecond after 1,000 hours (a float clock
// gains 1/32 s a frame past 2^18 s and stops at 2^24 frames).
#pragma once

namespace platform::core {

struct Time {
  // Seconds of game time this frame: the host's frame time times the time scale. Inside a
  // physics step it is the fixed step.
  float delta_time = 0.0f;
  // The frame time before scaling.
  float unscaled_delta_time = 0.0f;
  // Game time since the application started (scaled; it survives scene loads), in seconds.
  double time = 0.0;
  double unscaled_time = 0.0;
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
