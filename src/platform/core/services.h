// Services a host supplies to the world: the preference store, application services, physics.
// The world works without any of them (an in-memory store, no-op application services).
#pragma once

#include <map>
#include <string>

namespace platform::core {

class World;
class BoardService;

// Text key to 32-bit integer; a write is read back at once, and saved at the end of the frame.
class Preferences {
 public:
  virtual ~Preferences() = default;
  virtual int get_int(const std::string& key, int fallback) = 0;
  virtual void set_int(const std::string& key, int value) = 0;
  virtual bool has(const std::string& key) = 0;
  // Called by the world once at the very end of each frame: the frame's writes are saved together.
  virtual void end_frame() {}
  // A plain sentence for the player about their saved progress (restored, lost, not kept), each
  // given once; empty when there is nothing new to say. The menu shows it.
  virtual std::string take_notice() { return {}; }
  // Whether the saved data showed `key` was there but its value could not be restored: reads
  // give the default, and the game must not take that for a value the player never had.
  virtual bool lost(const std::string& key) { return false; }
  // How a key merges when two copies of the game on one device change it at once: the later
  // value (settings), both changes added (points), or the higher value (levels, unlocks). Every
  // key merges as `later` until the game says otherwise; stores that cannot be shared ignore it.
  enum class Merge { later, added, higher };
  virtual void set_merge(const std::string& key, Merge kind) {}
};

// The store used when a host gives none (tests): a map in memory.
class MemoryPreferences final : public Preferences {
 public:
  int get_int(const std::string& key, int fallback) override {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
  }
  void set_int(const std::string& key, int value) override { values_[key] = value; }
  bool has(const std::string& key) override { return values_.count(key) != 0; }

 private:
  std::map<std::string, int> values_;
};

class AppServices {
 public:
  virtual ~AppServices() = default;
  // Asks the host to end the application after this frame.
  virtual void quit() {}
  // Opens a web link in the system's browser; never through a shell.
  virtual void open_url(const std::string& url) {}
  // The share button of the lose panel and the level-complete card: the host hands a link to the
  // run that ended last to the device's share sheet, or copies it, and tells the player which.
  // Hosts that keep no runs ignore it.
  virtual void share_run() {}
  // The device's graphics memory in megabytes; 0 when the host cannot tell (no GPU).
  virtual int graphics_memory_size() { return 0; }
  // Selects a quality preset (0 the lowest); with `apply_expensive_changes` costly changes
  // (anti-aliasing, shadow maps) take effect at once rather than at the next scene load. Hosts
  // without a renderer ignore it.
  virtual void set_quality_level(int level, bool apply_expensive_changes) {}
  // The leaderboard the host links the game to (board_service.h); null without a server address.
  virtual BoardService* board() { return nullptr; }
};

// The physics engine as the world drives it: one call per fixed step, after the physics-step
// moments. It moves bodies and then delivers contact and trigger events through World::dispatch_*.
class PhysicsSystem {
 public:
  virtual ~PhysicsSystem() = default;
  virtual void step(World& world, float dt) = 0;
};

}  // namespace platform::core
