// The Host: data folder, preferences, runs of the application, the input queue, frames.
#include "host/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/app/data_paths.h"
#include "platform/core/scene_loader.h"
#include "platform/physics/scene_physics.h"
#include "platform/sim/sim_registry.h"
#include "platform/ui/hit_test.h"

namespace host {

Host::Host(HostOptions options, std::ostream& out)
    : options_(std::move(options)),
      out_(out),
      store_([this](std::string_view message) { log_line(std::string(message)); }),
      world_(std::make_unique<platform::core::World>()) {
  frame_dt_ = options_.dt;
  click_router_ = [](Host& host, glm::vec2 at, glm::vec2 screen) {
    if (platform::ui::tap(host.world(), at, screen).hit == nullptr) host.world().queue_touch(at);
  };
}

Host::~Host() {
  end_run();
  // What the last frame handed over reaches the folder before the process ends (or it is removed).
  store_.flush_and_wait();
  if (made_data_dir_) {
    std::error_code ec;
    std::filesystem::remove_all(data_dir_, ec);
  }
}

void Host::log_line(const std::string& line) { out_ << "log: " << line << '\n'; }

std::string Host::open() {
  if (options_.data_dir.empty()) {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string templ = (base / "tapdrift-sim-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
      return "cannot make a temporary data folder in " + base.string() + ": " + std::strerror(errno);
    data_dir_ = templ;
    made_data_dir_ = true;
  } else {
    data_dir_ = options_.data_dir;
  }
  // A data folder that cannot be used is reported through the store and leaves it in memory.
  store_.open(data_dir_, options_.saving);
  store_.add_notice(options_.data_notice);
  return "";
}

void Host::end_run() {
  if (!world_) return;
  // The old run ends as a killed process does: whatever its teardown does is not kept.
  world_->set_prefs(nullptr);
  world_->set_app(nullptr);
  world_->set_log_sink([](const std::string&) {});
  world_.reset();
  physics_.reset();
}

std::string Host::launch() {
  end_run();
  queue_.clear();
  paused_ = false;
  app_ = RecordingAppServices();
  store_.open(data_dir_, options_.saving);

  world_ = std::make_unique<platform::core::World>();
  world_->set_prefs(&prefs_);
  world_->set_app(&app_);
  world_->set_log_sink([this](const std::string& line) { log_line(line); });
  world_->set_input_observer(input_observer_);
  world_->random().seed_with(options_.seed);
  if (options_.scene_file.empty()) {
    world_->set_scene_loader(platform::core::scene_file_loader(platform::app::find_data_directory() / "scenes"));
  } else {
    world_->set_scene_loader(
        platform::core::scene_file_loader(options_.scene_file.parent_path(), {{"Game", options_.scene_file}}));
  }
  install_physics(std::make_unique<platform::physics::ScenePhysics>());
  launched_ = true;
  for (const auto& hook : platform::sim::SimRegistry::instance().launch_hooks()) hook(*this);
  if (options_.attach) options_.attach(*this);
  for (const auto& hook : late_launch_hooks_) hook(*this);
  return world_->load_scene_now("Game");
}

void Host::frame() { frame(options_.dt); }

bool Host::paused_after_queue() const {
  bool paused = paused_;
  for (const Queued& q : queue_) {
    if (q.input == HostInput::pause) paused = true;
    if (q.input == HostInput::resume) paused = false;
  }
  return paused;
}

void Host::take_queue() {
  // Taken in order: a pause and a resume handed in between the same two frames cancel out.
  // Whatever a router queues while the queue is taken waits for the next frame.
  std::vector<Queued> taken;
  taken.swap(queue_);
  for (const Queued& q : taken) {
    const HostInput input = q.input;
    if (input == HostInput::back) {
      world_->queue_back();
      continue;
    }
    if (input == HostInput::touch) {
      world_->queue_touch(q.at);
      continue;
    }
    if (input == HostInput::click) {
      click_router_(*this, q.at, q.screen);
      continue;
    }
    const bool pause = input == HostInput::pause;
    if (pause == paused_) continue;
    paused_ = pause;
    for (const auto& hook : input_hooks_) hook(*this, input);
  }
}

void Host::frame(float dt) {
  take_queue();
  if (paused_) return;
  frame_dt_ = dt;
  in_frame_hooks_ = true;
  for (const auto& hook : platform::sim::SimRegistry::instance().frame_hooks()) hook(*this);
  in_frame_hooks_ = false;
  for (const auto& hook : late_frame_hooks_) hook(*this);
  world_->frame(dt);
}

void Host::add_late_hooks(std::function<void(Host&)> launch, std::function<void(Host&)> frame) {
  if (launch) late_launch_hooks_.push_back(std::move(launch));
  if (frame) late_frame_hooks_.push_back(std::move(frame));
}

void Host::set_input_observer(platform::core::InputObserver* observer) {
  input_observer_ = observer;
  if (world_) world_->set_input_observer(observer);
}

void Host::install_physics(std::unique_ptr<platform::core::PhysicsSystem> system) {
  world_->set_physics(system.get());
  physics_ = std::move(system);
}

}  // namespace host
