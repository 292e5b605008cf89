// The headless host: the application with no window, no GPU and no sound device, stepped with a
// fixed frame time. It owns the world, the preference store on a data folder, the log (each game
// log line goes to its output as "log: TEXT"), application services that only record what was
// asked (quit, open a link), and the scene physics (a fresh platform::physics::ScenePhysics at
// each launch). `tapdrift sim`, the tests, replays and the autopilot drive it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/app/store_preferences.h"
#include "platform/core/services.h"
#include "platform/core/world.h"
#include "platform/storage/preference_store.h"

namespace platform::sim {

struct HostOptions {
  // Seeds the world's random generator at each launch.
  std::uint64_t seed = 1;
  // Seconds of one frame (unscaled); 0 < dt <= 1/3.
  float dt = 1.0f / 60.0f;
  // Where the preferences are kept; empty: a fresh temporary folder, removed with the host.
  std::filesystem::path data_dir;
  // The file of the scene "Game"; empty: data/scenes/Game.json near the executable or in the
  // source tree (app::find_data_directory). Other scenes are read from the same folder.
  std::filesystem::path scene_file;
  // Where the preference store's disk work runs: in the frame (the simulator and tests, whose
  // output must not depend on a thread's timing) or on its saving thread (the window).
  storage::Saving saving = storage::Saving::in_frame;
  // A sentence the player is shown once about where progress is kept (the window's "progress will
  // not be kept" when there is no data folder); empty for none.
  std::string data_notice;
};

// Application services that do nothing but remember what the game asked for.
class RecordingAppServices final : public core::AppServices {
 public:
  void quit() override { quit_requested = true; }
  void open_url(const std::string& url) override { urls.push_back(url); }
  void share_run() override { ++shares; }

  bool quit_requested = false;
  std::vector<std::string> urls;
  int shares = 0;
};

// The screen the headless host pretends to have (the desktop window's logical size): a `tap`
// without a position touches its centre.
inline constexpr float k_headless_screen_width = 450.0f;
inline constexpr float k_headless_screen_height = 800.0f;

// What a front-end hands the host between frames besides touches: the back key, and a run put on
// hold (an interruption: the page hidden, the window losing focus, ...) or taken up again by the
// player. They wait in the host's queue for the start of the next frame().
enum class HostInput : std::uint8_t { back, pause, resume };

class HeadlessHost {
 public:
  // `out` receives the log lines (and whatever the console prints); it must outlive the host.
  HeadlessHost(HostOptions options, std::ostream& out);
  ~HeadlessHost();
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Makes the data folder (a temporary one unless given) and opens the preference store there.
  // Called once, before anything else; returns an empty string or what went wrong.
  std::string open();

  // Starts the application as a process start does: the previous run (if any) ends without
  // leaving anything behind, process-wide state is fresh (core::start_process: static fields as
  // registered), the preferences are read again from the data folder, a new world is made with
  // the host's services, the seed and the scene physics, the launch hooks run, and the scene
  // "Game" loads.
  // Returns an empty string or why the scene did not load (the world is then empty).
  std::string launch();
  bool launched() const { return launched_; }
  // False only while the host is being destroyed (its last run has ended).
  bool has_world() const { return world_ != nullptr; }

  // One frame, the same in every host: first the queued inputs in the order they came (back
  // reaches the world's input, a pause or a resume changes paused()); then, unless paused, the
  // registered frame hooks (the ad client's tick, the autopilot), this host's own late hooks and
  // World::frame. A paused frame runs nothing of the game: its time stands still, and a front-end
  // draws the world as it stands. The first form runs a frame of options().dt, the second one of
  // `dt` seconds (a window's measured frame time). Valid after launch(). Nothing else calls
  // World::frame.
  void frame();
  void frame(float dt);

  // Queues an input for the next frame(). A pause while paused, or a resume while not, is taken
  // and changes nothing (and is not reported to the input hooks). A launch empties the queue and
  // ends a pause.
  void queue(HostInput input) { queue_.push_back(input); }
  // Whether the run is on hold: frames take inputs and run nothing else.
  bool paused() const { return paused_; }
  // Whether a pause or a resume waits in the queue (the state the next frame() will be in).
  bool paused_after_queue() const;
  // Called as frame() takes each pause or resume that changes paused(), before anything of the
  // frame runs (what records a run keeps them).
  void add_input_hook(std::function<void(HeadlessHost&, HostInput)> hook) { input_hooks_.push_back(std::move(hook)); }
  // The frame time of the frame being run (options().dt before the first).
  float frame_dt() const { return frame_dt_; }
  // Whether the registered frame hooks are running now (what a hook does happens "in hooks").
  bool in_frame_hooks() const { return in_frame_hooks_; }

  // Hooks of this host alone, run after every registered hook: `launch` after the launch hooks
  // (before the scene loads), `frame` after the frame hooks (before World::frame). Either may be
  // empty. What records or replays a run uses them, so that it sees the world as the registered
  // hooks left it, whatever order those were registered in.
  void add_late_hooks(std::function<void(HeadlessHost&)> launch, std::function<void(HeadlessHost&)> frame);

  // The world of the current run (an empty one before the first launch).
  core::World& world() { return *world_; }
  const core::World& world() const { return *world_; }
  storage::PreferenceStore& store() { return store_; }
  const RecordingAppServices& app_services() const { return app_; }
  const HostOptions& options() const { return options_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  std::ostream& out() { return out_; }

  // Owns `system` for the current run and installs it in the world, replacing the scene physics
  // that launch() installs (a launch hook may call this); it is dropped after the world at the
  // next launch.
  void install_physics(std::unique_ptr<core::PhysicsSystem> system);

  // State a module keeps for the life of this host (settings of its console commands, carried
  // across launches): made with T() on first use.
  template <class T>
  T& state() {
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }

 private:
  void end_run();
  void take_queue();
  void log_line(const std::string& line);

  HostOptions options_;
  std::ostream& out_;
  std::filesystem::path data_dir_;
  bool made_data_dir_ = false;
  storage::PreferenceStore store_;
  app::StorePreferences prefs_{store_};
  RecordingAppServices app_;
  // Declared before the world: the physics system outlives the world that points at it.
  std::unique_ptr<core::PhysicsSystem> physics_;
  std::unique_ptr<core::World> world_;
  bool launched_ = false;
  float frame_dt_ = 1.0f / 60.0f;
  bool in_frame_hooks_ = false;
  std::vector<std::function<void(HeadlessHost&)>> late_launch_hooks_, late_frame_hooks_;
  std::vector<std::function<void(HeadlessHost&, HostInput)>> input_hooks_;
  std::vector<HostInput> queue_;
  bool paused_ = false;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace platform::sim
