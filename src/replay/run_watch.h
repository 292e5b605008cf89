// Watching a run through the preferences it saves: the store as it stood before the game first
// touched it (what a replay keeps of the start), and the end of each run, which the game marks by
// saving the run's score ("cur_rec", once a run, lost or finished). It stands between the world
// and the real store and passes every call on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/services.h"
#include "replay/replay.h"

namespace platform::core {
class World;
}

namespace replay {

// How a run ended, as the game computed it.
struct RunEnd {
  Outcome outcome = Outcome::lost;
  std::int32_t level = 0;
  std::int32_t score = 0;
  long frame = 0;            // the frame (from 1) in which it ended
  float game_time = 0.0f;    // seconds of game time at that moment
  std::uint32_t digest = 0;  // Claim::digest
};

class RunWatch final : public platform::core::Preferences {
 public:
  // `inner` and `world` must outlive the watch.
  RunWatch(platform::core::Preferences& inner, platform::core::World& world);

  int get_int(const std::string& key, int fallback) override;
  void set_int(const std::string& key, int value) override;
  bool has(const std::string& key) override;
  // The frame's saving and the player's notices belong to the store behind the watch.
  void end_frame() override { inner_.end_frame(); }
  std::string take_notice() override { return inner_.take_notice(); }
  bool lost(const std::string& key) override { return inner_.lost(key); }
  void set_merge(const std::string& key, Merge kind) override { inner_.set_merge(key, kind); }

  // The game's keys that existed before its first read or write, with their values.
  const std::vector<std::pair<std::string, std::int32_t>>& start() {
    take_start();
    return start_;
  }
  // The last run's end, if a run has ended.
  const std::optional<RunEnd>& last_end() const { return last_end_; }
  // The store it passes every call on to.
  platform::core::Preferences& inner() { return inner_; }
  // Called at each run's end, inside the frame, as the game saves the score.
  std::function<void(const RunEnd&)> on_run_end;

 private:
  void take_start();

  platform::core::Preferences& inner_;
  platform::core::World& world_;
  bool started_ = false;
  std::vector<std::pair<std::string, std::int32_t>> start_;
  std::optional<RunEnd> last_end_;
};

}  // namespace replay
