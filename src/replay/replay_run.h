// Computing a replay again: a headless host is launched as the recording host was (its seed, the
// preferences as they stood, the ad network's settings), then run frame by frame with the recorded
// frame times, each input handed in at the point of the frame where it came. The preferences live
// in memory only, so a replay never touches the viewer's progress or lives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/services.h"
#include "host/host.h"
#include "replay/replay.h"
#include "replay/run_watch.h"

namespace replay {

class ReplayRun {
 public:
  // `replay` and `host` must outlive this. The host is made with the replay's seed
  // (host_options_for) and opened, not launched.
  ReplayRun(const Replay& replay, host::Host& host);
  ReplayRun(const ReplayRun&) = delete;
  ReplayRun& operator=(const ReplayRun&) = delete;

  // The host's options that a replay decides, on top of `base`.
  static host::HostOptions host_options_for(const Replay& replay, host::HostOptions base = {});

  // Launches the application; "" or why the scene did not load. Again later: from the start.
  std::string launch();
  // Whether every recorded frame has run.
  bool done() const { return frame_ >= total_; }
  // Runs the next frame with its inputs. Valid after launch() while !done().
  void step();
  // Frames run since the launch.
  std::uint64_t frames_run() const { return frame_; }
  std::uint64_t total_frames() const { return total_; }
  // The frame time of the next frame (0 when done).
  float next_dt() const;

  // The last run's end computed so far.
  const std::optional<RunEnd>& last_end() const;

  // The preference keys the game read before it first wrote them, since the launch: the only
  // starting preferences the run depends on.
  std::vector<std::string> keys_read_first() const;

  // Called for each input as it is handed in (a viewer shows the taps).
  std::function<void(const InputEvent&)> on_input;

 private:
  void apply(bool in_hooks);

  const Replay& replay_;
  host::Host& host_;
  platform::core::MemoryPreferences prefs_;
  std::unique_ptr<RunWatch> watch_;
  std::unique_ptr<platform::core::Preferences> reads_;
  std::uint64_t frame_ = 0, total_ = 0;
  std::size_t run_ = 0, run_used_ = 0, next_event_ = 0;
};

// What `tapdrift verify` tells.
enum class Verdict : std::uint8_t { match, mismatch, damaged, foreign, limit };

struct Verification {
  Verdict verdict = Verdict::damaged;
  std::string message;
  std::optional<Replay> replay;        // when it parsed
  std::optional<RunEnd> end;           // the computed end, when it ran
  std::uint64_t frames = 0;            // frames computed
  std::uint32_t sim_version = 0;       // the file's, when it names one
  std::vector<std::string> keys_read;  // ReplayRun::keys_read_first, when it ran
};

// Parses and computes `bytes`, refusing a replay of more than `max_frames` frames before running
// any. `base` gives the host what a replay does not decide (the scene file).
Verification verify_replay(std::string_view bytes, std::uint64_t max_frames, host::HostOptions base = {});

// The verdict on `run`, a computation of *v.replay that is done: fills in the frames, the end,
// the keys read and the verdict with its message. verify_replay ends with it; a caller that
// steps several runs at once (in hosts side by side) calls it for each.
void judge(const ReplayRun& run, Verification& v);

}  // namespace replay
