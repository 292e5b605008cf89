// The start of the preferences and the end of each run.
#include "replay/run_watch.h"

#include <cstring>

#include "platform/core/object.h"
#include "platform/core/world.h"
#include "run/path_generator.h"
#include "state/prefs_keys.h"
#include "state/leaderboard_prefs.h"
#include "state/registry.h"

namespace replay {
namespace {

std::uint32_t fnv1a(std::uint32_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

}  // namespace

RunWatch::RunWatch(platform::core::Preferences& inner, platform::core::World& world)
    : inner_(inner), world_(world) {}

void RunWatch::take_start() {
  if (started_) return;
  started_ = true;
  for (const char* key : state::k_all_keys)
    if (inner_.has(key)) start_.emplace_back(key, inner_.get_int(key, state::k_absent));
  // Whether the start screen holds the leaderboard's switch and board decides where taps land.
  for (const char* key : {state::k_leaderboard_shown, state::k_leaderboard_opt_in})
    if (inner_.has(key)) start_.emplace_back(key, inner_.get_int(key, 0));
}

int RunWatch::get_int(const std::string& key, int fallback) {
  take_start();
  return inner_.get_int(key, fallback);
}

bool RunWatch::has(const std::string& key) {
  take_start();
  return inner_.has(key);
}

void RunWatch::set_int(const std::string& key, int value) {
  take_start();
  inner_.set_int(key, value);
  if (key != state::k_cur_rec) return;
  RunEnd end;
  end.score = value;
  end.frame = world_.time().frame_count;
  end.game_time = world_.time().time;
  // A finish has counted the level up already, before it saves the score.
  if (const auto* path = state::game(world_).alter_addpath.get()) {
    end.outcome = path->LevelFinished ? Outcome::finished : Outcome::lost;
    end.level = path->LevelFinished ? static_cast<std::int32_t>(static_cast<std::uint32_t>(path->CurrentLevelNo) - 1u)
                                    : path->CurrentLevelNo;
    const glm::vec3 at = path->transform().position();
    const float parts[4] = {at.x, at.y, at.z, end.game_time};
    end.digest = fnv1a(2166136261u, parts, sizeof parts);
  }
  last_end_ = end;
  if (on_run_end) on_run_end(end);
}

}  // namespace replay
