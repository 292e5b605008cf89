// The Host: one running game. It owns the world, the preference store on a data folder, the log
// (each game log line goes to its output as "log: TEXT"), application services that only record
// what was asked (quit, open a link) until a front-end installs its own, the scene physics (a
// fresh platform::physics::ScenePhysics at each launch), the queue every input of the player
// comes through, and the one frame function. With no front-end it is the headless simulator
// (no window, no GPU, no sound device, a fixed frame time) that `tapdrift sim`, the tests,
// replays and the autopilot drive; the window and the page are thin front-ends around it.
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

#include <glm/glm.hpp>

#include "platform/app/store_preferences.h"
#include "platform/core/services.h"
#include "platform/core/world.h"
#include "platform/storage/preference_store.h"

namespace host {

class Host;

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
  platform::storage::Saving saving = platform::storage::Saving::in_frame;
  // A sentence the player is shown once about where progress is kept (the window's "progress will
  // not be kept" when there is no data folder); empty for none.
  std::string data_notice;
  // The front-end's part of each launch, run once the new world exists with the host's services,
  // after the registered launch hooks and before this host's late hooks and the scene: where the
  // window or the page gives the world its drawing, sound and services. Empty for none.
  std::function<void(Host&)> attach;
};

// Application services that do nothing but remember what the game asked for.
class RecordingAppServices final : public platform::core::AppServices {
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

// What a front-end hands the host between frames: the back key, a run put on hold (an
// interruption: the page hidden, the window losing focus, ...) or taken up again by the player, a
// touch that reaches the game as it is (the simulator's `tap`), and a click or a touch of a screen
// (the window's, the page's) that the click router sends where it belongs. They wait in the host's
// queue for the start of the next frame().
enum class HostInput : std::uint8_t { back, pause, resume, touch, click };

// Sends a click at `at` (pixels, origin top-left) on a screen of `screen` where it belongs: the
// front-end's ad card, the user interface, or the game.
using ClickRouter = std::function<void(Host& host, glm::vec2 at, glm::vec2 screen)>;

class Host {
 public:
  // `out` receives the log lines (and whatever the console prints); it must outlive the host.
  Host(HostOptions options, std::ostream& out);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Makes the data folder (a temporary one unless given) and opens the preference store there.
  // Called once, before anything else; returns an empty string or what went wrong.
  std::string open();

  // Starts the application as a process start does: the previous run (if any) ends without
  // leaving anything behind, the preferences are read again from the data folder, a new world is
  // made with the host's services, the seed and the scene physics (and with it fresh state of
  // the game and the engine: the registry, the lives clock, the ad client; World::state), the
  // launch hooks run, and the scene "Game" loads.
  // Returns an empty string or why the scene did not load (the world is then empty).
  std::string launch();
  bool launched() const { return launched_; }
  // False only while the host is being destroyed (its last run has ended).
  bool has_world() const { return world_ != nullptr; }

  // One frame, the same in every host (the window, the page, the simulator, a replay computed
  // again), in this order:
  //   1. The queue is taken, in the order its inputs came: back and a touch reach the world's
  //      input; a click goes through the click router (an ad card closes or counts a click, a
  //      button a click pressed waits as a queued operation, any other click reaches the world's
  //      input as a touch), and the recorder hears of each tap and ad touch as it is routed; a
  //      pause or a resume changes paused(), and the input hooks (a recorder) are told of each
  //      that does.
  //   2. Unless paused, the registered frame hooks run: the ad client's tick with the frame's
  //      time, and the autopilot, which acts here and nowhere else in every host: it looks at the
  //      world as the last frame left it and taps as a player would, each tap taken at once
  //      (in_frame_hooks() is true meanwhile, so a recorder keeps it as a tap of the hooks).
  //   3. This host's late hooks: a recorder notes the frame time and the touches of the last
  //      frame; a replay being computed hands in the inputs that came while the hooks ran.
  //   4. World::frame (its own order is in platform/core/world.h).
  // A paused frame stops after 1: it runs nothing of the game, its time stands still, and a
  // front-end draws the world as it stands. The first form runs a frame of options().dt, the
  // second one of `dt` seconds (a window's measured frame time). Valid after launch(). Nothing
  // else calls World::frame (tests/layers_test.sh checks it).
  void frame();
  void frame(float dt);

  // Queues an input for the next frame(). A pause while paused, or a resume while not, is taken
  // and changes nothing (and is not reported to the input hooks). A launch empties the queue and
  // ends a pause.
  void queue(HostInput input) { queue_.push_back({input}); }
  // Queues a touch that reaches the game as it is, at `at` (pixels of the screen, y down).
  void queue_touch(glm::vec2 at) { queue_.push_back({HostInput::touch, at}); }
  // Queues a click at `at` on a screen of `screen` for the click router.
  void queue_click(glm::vec2 at, glm::vec2 screen) { queue_.push_back({HostInput::click, at, screen}); }
  // Replaces the click router, which lasts across launches. The one a host starts with hit-tests
  // the user interface and hands a click on nothing of it to the game as a touch; a front-end that
  // draws an ad card puts its own first.
  void set_click_router(ClickRouter router) { click_router_ = std::move(router); }
  // Whether the run is on hold: frames take inputs and run nothing else.
  bool paused() const { return paused_; }
  // Whether a pause or a resume waits in the queue (the state the next frame() will be in).
  bool paused_after_queue() const;
  // Called as frame() takes each pause or resume that changes paused(), before anything of the
  // frame runs (what records a run keeps them).
  void add_input_hook(std::function<void(Host&, HostInput)> hook) { input_hooks_.push_back(std::move(hook)); }
  // The frame time of the frame being run (options().dt before the first).
  float frame_dt() const { return frame_dt_; }
  // Whether the registered frame hooks are running now (what a hook does happens "in hooks").
  bool in_frame_hooks() const { return in_frame_hooks_; }

  // Hooks of this host alone, run after every registered hook: `launch` after the launch hooks
  // (before the scene loads), `frame` after the frame hooks (before World::frame). Either may be
  // empty. What records or replays a run uses them, so that it sees the world as the registered
  // hooks left it, whatever order those were registered in.
  void add_late_hooks(std::function<void(Host&)> launch, std::function<void(Host&)> frame);

  // What listens to the inputs handed in outside the world's own queue (a recorder), or null:
  // installed in the world now and in each world a launch makes.
  void set_input_observer(platform::core::InputObserver* observer);
  platform::core::InputObserver* input_observer() const { return input_observer_; }

  // The world of the current run (an empty one before the first launch).
  platform::core::World& world() { return *world_; }
  const platform::core::World& world() const { return *world_; }
  platform::storage::PreferenceStore& store() { return store_; }
  const RecordingAppServices& app_services() const { return app_; }
  const HostOptions& options() const { return options_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  std::ostream& out() { return out_; }

  // Owns `system` for the current run and installs it in the world, replacing the scene physics
  // that launch() installs (a launch hook may call this); it is dropped after the world at the
  // next launch.
  void install_physics(std::unique_ptr<platform::core::PhysicsSystem> system);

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
  platform::storage::PreferenceStore store_;
  platform::app::StorePreferences prefs_{store_};
  RecordingAppServices app_;
  // Declared before the world: the physics system outlives the world that points at it.
  std::unique_ptr<platform::core::PhysicsSystem> physics_;
  std::unique_ptr<platform::core::World> world_;
  bool launched_ = false;
  float frame_dt_ = 1.0f / 60.0f;
  bool in_frame_hooks_ = false;
  std::vector<std::function<void(Host&)>> late_launch_hooks_, late_frame_hooks_;
  std::vector<std::function<void(Host&, HostInput)>> input_hooks_;
  struct Queued {
    HostInput input;
    glm::vec2 at{0.0f};
    glm::vec2 screen{0.0f};
  };
  std::vector<Queued> queue_;
  ClickRouter click_router_;
  bool paused_ = false;
  platform::core::InputObserver* input_observer_ = nullptr;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace host
