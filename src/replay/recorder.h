// Recording runs as they are played, in any host: from each launch of the application on, the
// recorder keeps the seed, the preferences as they stood, the ad network's settings, every frame
// time and every input, and at the end of each run (a loss or a finish) hands over a replay of
// everything from the launch to that run's end.
//
// A host attaches it once, to the Host that runs its frames, which makes it the input observer of
// each world it launches; the inputs reach it through platform::core::InputObserver (user-interface
// taps, the ad card, operations pressed by name), the Host's queue (a pause, a resume) and the
// frames' latched input (touches, the back key), so the front-end has nothing to tell it. One
// recorder a host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/input_observer.h"
#include "host/host.h"
#include "replay/replay.h"
#include "replay/run_watch.h"

namespace replay {

class Recorder final : public platform::core::InputObserver {
 public:
  using RunEnded = std::function<void(const Replay& replay)>;
  // Attaches to `host` (which must outlive the recorder) from its next launch on; `on_run_end`
  // receives each run's replay inside the frame in which the run ended.
  Recorder(host::Host& host, RunEnded on_run_end);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Stops (or starts again) recording; while off nothing is kept and no replay is handed over.
  void set_on(bool on);
  bool on() const { return on_; }


  // The replay of everything since the launch, claiming `claim` (for tests and tools).
  Replay snapshot(const Claim& claim);

  void ui_tap(glm::vec2 point, glm::vec2 screen) override;
  void ad_touched(bool clicked) override;
  // The simulator's `press Class.Operation`.
  void pressed(const std::string& operation) override;

 private:
  void on_launch(host::Host& host);
  void on_frame(host::Host& host);
  void take_latched_input();
  void add(InputEvent e);
  void run_ended(const RunEnd& end);

  host::Host& host_;
  RunEnded on_run_end_;
  bool on_ = true;
  bool launched_ = false;
  Replay replay_;
  std::unique_ptr<RunWatch> watch_;
  bool ads_taken_ = false;
  long input_taken_for_ = 0;  // the last frame whose latched input is kept
};

}  // namespace replay
