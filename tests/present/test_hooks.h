// What exists only in the presentation tests: behaviours that make the fixture scenes do what the
// game will do (put an ad up, play rising pickup sounds) without any game code, and a script
// command `capture W H` that records what the scene walk makes of the world at that moment (on a
// W x H framebuffer), so a test can check a screenshot taken right after it against the places of
// things.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/render/draw_list.h"

namespace platform::ads {
class InterstitialAd;
}

namespace present_test {

// Loads an ad of the process's client before the first frame and shows it as soon as it is
// loaded: an interstitial, or the rewarded video when `rewarded` is set. Counts the ad's openings
// and closings.
class TestAdShower : public platform::core::Behaviour {
 public:
  bool rewarded = false;
  int opened = 0;
  int closed = 0;
  bool shown = false;

  void on_start() override;
  void on_update() override;
  void on_destroy() override;

 private:
  std::shared_ptr<platform::ads::InterstitialAd> interstitial_;
  std::uint32_t video_opened_ = 0, video_closed_ = 0;
};

// Plays the AudioSource on its object every `interval` seconds of game time, `count` times, the
// pitch raised by `step` each time (as the game raises the pickup sound from one pickup to the
// next).
class TestPickups : public platform::core::Behaviour {
 public:
  float interval = 0.5f;
  float step = 0.2f;
  int count = 3;
  int played = 0;

  void on_update() override;

 private:
  float waited_ = 0.0f;
};

// The last `capture`.
struct Capture {
  bool taken = false;
  int width = 0, height = 0;
  platform::render::DrawList list;
  // The object tagged "Player" (the head ball): world position and the largest world scale.
  bool has_player = false;
  glm::vec3 player_position{0.0f};
  float player_size = 0.0f;
};
Capture& last_capture();

}  // namespace present_test
