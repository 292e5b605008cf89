// What the window and the page need of replays, without knowing the game: the replay module
// (src/replay) fills these in at start-up. A host asks for a recorder on its headless host before
// the first launch and is handed each run's replay at the run's end; a viewer computes a replay
// frame by frame on a host of its own, for the window or the page to draw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace host {
class Host;
}

namespace platform::app {

using host::Host;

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

struct ReplayHooks {
  // Starts recording on `host` (before its first launch); `kept` gets each run at its end. The
  // recorder lives as long as the returned object.
  std::function<std::shared_ptr<void>(host::Host& host, std::function<void(const RecordedRun&)> kept)> record;
  // Reads a replay (either form) for `host`, which must have been made with seed_of(bytes); null
  // and `error` set when it cannot be computed (damaged, another simulation version).
  std::function<std::unique_ptr<ReplayViewer>(std::string_view bytes, host::Host& host, std::string& error)> view;
  // The seed a host computing `bytes` must be made with (0 when the bytes are not a replay).
  std::function<std::uint64_t(std::string_view bytes)> seed_of;
  // base64url of the bytes and back (empty optional as an empty string and false).
  std::function<std::string(std::string_view bytes)> to_link_text;
  std::function<bool(std::string_view text, std::string& bytes)> from_link_text;
};

// The process-wide table; empty functions until the replay module is linked in.
ReplayHooks& replay_hooks();

}  // namespace platform::app
