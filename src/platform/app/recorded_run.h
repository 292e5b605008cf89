// Replays as what the window and the page share sees them, without knowing the game: a run that
// has ended, as a front-end keeps it, and a viewer that computes a replay frame by frame on a host
// of its own, for the window or the page to draw (host/desktop/replays.h makes both).
#pragma once

#include <cstdint>
#include <string>

namespace platform::app {

// A run that has ended, as a host keeps it.
struct RecordedRun {
  std::string bytes;  // the replay, in its binary form
  int level = 0;
  int score = 0;
  bool finished = false;
};

// A replay being computed for a viewer.
class ReplayViewer {
 public:
  virtual ~ReplayViewer() = default;
  // (Re)starts from the launch; "" or why the scene did not load.
  virtual std::string launch() = 0;
  virtual bool done() const = 0;
  // Runs the next frame with its inputs and its recorded frame time.
  virtual void step() = 0;
  virtual std::uint64_t frames_run() const = 0;
  virtual std::uint64_t total_frames() const = 0;
  // Taps handed in since the last call: where (pixels on a screen of w x h; w = 0 for a touch
  // that no user interface took, whose place was not kept).
  struct Tap {
    float x = 0, y = 0, w = 0, h = 0;
  };
  virtual int take_taps(Tap* out, int max) = 0;
  // The claimed end, for the viewer's caption ("level 20, score 280, finished").
  virtual std::string caption() const = 0;
  // The end computed so far: "" until a run ended, then "OUTCOME LEVEL SCORE FRAME"
  // ("finished 20 280 2667"), as `tapdrift verify` reports them.
  virtual std::string computed_end() const = 0;
};

}  // namespace platform::app
