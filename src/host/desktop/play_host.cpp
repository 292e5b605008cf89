// The window host: one play session at a time, wired into the headless host through a launch hook
// (so a script's `launch` gets the window too) and into the script language through two commands.
#include "host/desktop/play_host.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_settings.h"
#include "platform/app/data_paths.h"
#include "host/desktop/audio_bridge.h"
#include "host/desktop/leaderboard_link.h"
#include "host/desktop/name_entry.h"
#include "host/desktop/presenter.h"
#include "host/desktop/replay_window.h"
#include "host/desktop/tap_router.h"
#include "platform/audio/audio_source.h"
#include "platform/app/frame_quantizer.h"
#include "platform/app/interruption.h"
#include "platform/app/recorded_run.h"
#include "host/desktop/replays.h"
#include "platform/app/replay_shelf.h"
#include "platform/core/board_service.h"
#include "platform/core/world.h"
#include "platform/render/ad_card.h"
#include "platform/render/message_card.h"
#include "platform/render/pause_card.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/screenshot.h"
#include "host/host.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_script.h"
#include "platform/storage/data_directory.h"
#include "state/leaderboard_prefs.h"

extern char** environ;

namespace platform::app::desktop {
namespace {

// The replays a window keeps in its data folder, at most (the oldest go first).
constexpr std::size_t k_replay_shelf_bytes = 1 << 20;
// How long the notice of a copied link stays (seconds), and how long of that it fades out.
constexpr double k_notice_seconds = 2.5, k_notice_fade_seconds = 0.4;

// The application services of the window: quitting ends the loop, a link opens in the
// desktop's browser (started directly, never through a shell).
class DesktopAppServices final : public core::AppServices {
 public:
  void quit() override { quit_requested = true; }
  void open_url(const std::string& url) override {
    if (url.empty()) return;
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) children_.push_back(pid);
  }
  // The leaderboard the game is linked to (`--leaderboard URL`), or none.
  core::BoardService* board() override { return board_; }
  void share_run() override {
    if (on_share) on_share();
  }
  std::function<void()> on_share;
  core::BoardService* board_ = nullptr;
  // Called once a frame: collects the openers that have ended (without waiting: an opener may
  // stay as long as the browser it started), so that none is left a zombie.
  void reap() {
    for (std::size_t i = 0; i < children_.size();) {
      int status = 0;
      if (waitpid(children_[i], &status, WNOHANG) != 0) {
        children_[i] = children_.back();
        children_.pop_back();
      } else {
        ++i;
      }
    }
  }
  bool quit_requested = false;

 private:
  std::vector<pid_t> children_;
};

class PlaySession {
 public:
  PlaySession(const PlayOptions& options, std::ostream& err)
      : options_(options),
        err_(err),
        scene_(presenter_.sprites(), presenter_.font()),
        audio_(presenter_.audio(), presenter_.clips()) {}

  std::string open() {
    app_.on_share = [this] { share(); };
    PresenterOptions p;
    p.window.width = options_.width;
    p.window.height = options_.height;
    p.window.visible = options_.visible;
    // A script runs as fast as it can draw; a player gets vsync and the cap.
    const bool scripted = !options_.script_file.empty();
    p.window.vsync = !scripted;
    p.window.max_fps = scripted ? 0 : options_.max_fps;
    p.data_folder = find_data_directory().string();
    p.baked_folder = find_baked_directory().string();
    // What is the same at every launch is kept in the player's data folder (never a test's
    // temporary one, never the player's folder when a test runs without one).
    const bool test_hook = scripted || !options_.screenshot_file.empty();
    if (!options_.data_dir.empty())
      p.cache_folder = (options_.data_dir / "cache").string();
    else if (auto dir = storage::default_data_directory(); dir && !test_hook)
      p.cache_folder = (*dir / "cache").string();
    p.sound = options_.sound;
    std::string error;
    if (!presenter_.open(p, &error)) return error;
    if (options_.sound && !presenter_.audio().audible()) err_ << "tapdrift play: " << presenter_.audio_note() << '\n';
    if (auto e = ads::apply_ad_option(options_.ads, ad_settings_); !options_.ads.empty() && !e.empty()) {
      return "--ads " + options_.ads + ": " + e;
    }
    return "";
  }

  // A launch of the application (the first, or a script's): the new world gets the window.
  void attach(host::Host& host);

  void attach_world(host::Host& host) {
    audio_.reset();
    card_.shown = false;
    core::World& world = host.world();
    app_.quit_requested = false;
    world.set_app(&app_);
    world.set_draw_hook([this, &world] { draw(world); });
    for (const auto& [name, seconds] : presenter_.clip_lengths())
      audio::AudioSource::set_clip_duration(world, name, seconds);
    // The ad client starts over with the new process, before the scene asks it for ads. Under a
    // script the simulator's own launch hook does it, with the script's network.
    if (!scripted()) ads::AdClient::of(world).reset(ad_settings_, 0.0);
    // A watched replay keeps the preferences it carries.
    if (!controls_) state::note_leaderboard_shown(host.store(), app_.board_);
    world_ = &world;
    host_ = &host;
    // A click goes to the ad card as it was drawn last (the next frame takes it before anything
    // moves), then to the user interface, then to the game.
    host.set_click_router([this](host::Host& h, glm::vec2 at, glm::vec2 screen) {
      route_tap(h.world(), &ads::AdClient::of(h.world()), card_, at, screen);
    });
  }

  // The world's draw hook: once per frame, after the frame's updates.
  void draw(core::World& world) {
    audio_.sync(world);
    std::string shot;
    if (!options_.screenshot_file.empty() && options_.script_file.empty() && !screenshot_done_ &&
        world.time().unscaled_time + 1e-6 >= options_.screenshot_after_seconds) {
      shot = options_.screenshot_file;
    }
    bool saved = false;
    const FrameInfo frame = render(world, shot, &saved);
    presenter_.present(frame.frame_seconds);
    if (!shot.empty()) {
      screenshot_done_ = true;
      screenshot_ok_ = saved;
      if (!saved) err_ << "tapdrift play: cannot save the screenshot " << shot << '\n';
    }
    last_frame_seconds_ = frame.frame_seconds;
    // A script's frames take the window's clicks here; a player's are taken before each frame.
    if (scripted()) route_input(world);
    report_missing();
    app_.reap();
  }

  // Draws the world as it stands, with no frame run (a paused replay, a run on hold).
  void draw_still(core::World& world) {
    bool saved = false;
    const FrameInfo frame = render(world, "", &saved);
    presenter_.present(frame.frame_seconds);
    last_frame_seconds_ = frame.frame_seconds;
  }

  // Draws the world as it stands and saves the frame (a script's `screenshot`).
  bool screenshot_now(core::World& world, const std::string& path) {
    bool saved = false;
    const FrameInfo frame = render(world, path, &saved);
    presenter_.present(frame.frame_seconds);
    return saved;
  }

  // A click at a point of the headless host's screen, scaled to the window (a script's `tap`).
  void click_at(double x, double y) {
    int w = 0, h = 0;
    presenter_.window().window_size(w, h);
    const Touch t = presenter_.window().touch_at_window_position(x * w / host::k_headless_screen_width,
                                                                 y * h / host::k_headless_screen_height);
    route({t.pixel_x, t.pixel_y});
  }

  // The window losing focus, as a script's `interrupt` has it: the window's own event path, taken
  // at once (a script's frames take the window's input only when they draw, and a run on hold
  // draws none).
  void interrupt_window() {
    presenter_.window().queue_interruption();
    if (world_ != nullptr) route_input(*world_);
    if (host_ != nullptr) app::interrupt(*host_);
  }

  // The window minimised through the window system, as a script's `minimise` has it: the
  // interruption the window's events queue is taken at once, as interrupt_window() takes its own.
  // "" or why the window system did not minimise it.
  std::string minimise_window() {
    if (!presenter_.window().minimise(10.0)) return "the window system did not minimise the window (no window manager?)";
    const InputFrame& input = presenter_.poll_input();
    if (input.close_requested) closed_ = true;
    if (!input.interrupted) return "the window was minimised, but no interruption reached the game";
    if (host_ != nullptr) app::interrupt(*host_);
    return "";
  }

  // Each run as the recorder kept it: the share button shares the last.
  void ran(const RecordedRun& run) { last_run_ = run.bytes; }

  bool scripted() const { return !options_.script_file.empty(); }
  bool person_plays() const { return !scripted() && !options_.autoplay && options_.screenshot_file.empty(); }
  void set_board(core::BoardService* board) { app_.board_ = board; }
  // Where the player types their name for the leaderboard.
  NameEntry& name_entry() { return name_entry_; }

  // The clicks and keys gathered since the last frame go where they belong: called before each
  // frame the player's loop runs, so every host hands input in at the same point of the frame.
  void take_input(core::World& world) { route_input(world); }

  // After each frame of the player's loop: a run on hold ran no world frame, so the pause is drawn
  // here, over the world as it stands, and the sound waits with it.
  void after_frame(host::Host& host) {
    presenter_.hold_sound(host.paused());
    if (host.paused()) draw_still(host.world());
  }
  // While a replay is watched its controls take the keys and draw over the game, and clicks never
  // reach the replayed run.
  void set_controls(ReplayControls* controls) { controls_ = controls; }

  bool done() const { return closed_ || app_.quit_requested || (screenshot_done_ && options_.script_file.empty()); }
  bool screenshot_failed() const { return screenshot_done_ && !screenshot_ok_; }
  double last_frame_seconds() const { return last_frame_seconds_; }
  bool has_world(const core::World& world) const { return world_ == &world; }

  // When the play ends; the world may be gone already (a script's host ends with the script), so
  // nothing of it is touched.
  void detach() {
    audio_.reset();
    world_ = nullptr;
    host_ = nullptr;
  }

 private:
  FrameInfo render(core::World& world, const std::string& shot, bool* saved) {
    DesktopWindow& window = presenter_.window();
    const int fb_w = std::max(window.framebuffer_width(), 1), fb_h = std::max(window.framebuffer_height(), 1);
    // A window has no notch: the safe area is the whole of it, less a watched replay's caption.
    scene_.set_safe_area(controls_ ? ReplayControls::insets_with_caption({}, fb_w, fb_h) : render::SafeInsets{});
    scene_.build(world, fb_w, fb_h, list_);
    card_ = append_shown_ad(ads::AdClient::of(world), list_, presenter_.sprites(), scene_.canvas());
    if (paused()) render::append_pause_card(list_, presenter_.sprites(), scene_.canvas().width, scene_.canvas().height);
    notice_left_ = std::max(notice_left_ - last_frame_seconds_, 0.0);
    const float fade = static_cast<float>(std::min(notice_left_ / k_notice_fade_seconds, 1.0));
    render::append_notice(list_, presenter_.sprites(), scene_.canvas().width, scene_.canvas().height, notice_, fade);
    if (controls_) controls_->draw(list_, scene_.canvas(), static_cast<float>(fb_w), static_cast<float>(fb_h));
    name_entry_.draw(list_, presenter_.sprites(), scene_.canvas());
    return presenter_.draw(list_, shot, saved);
  }

  // The share button: the link to the last run, carrying its whole replay, goes to the clipboard.
  // The window knows no page address: with a leaderboard server the link starts with the
  // server's (a page served behind the same address opens it), else it is the fragment a page's
  // address takes.
  void share() {
    if (last_run_.empty()) return;
    std::string base = options_.leaderboard_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    presenter_.window().set_clipboard(base + (base.empty() ? "" : "/") + "#replay=" + replay_link_text(last_run_));
    notice_ = "Link copied";
    notice_left_ = k_notice_seconds;
  }

  // Whether the run is on hold (or will be from the next frame).
  bool paused() const { return host_ != nullptr && !controls_ && host_->paused_after_queue(); }

  glm::vec2 framebuffer_size() {
    const DesktopWindow& window = presenter_.window();
    return {static_cast<float>(window.framebuffer_width()), static_cast<float>(window.framebuffer_height())};
  }

  void route(glm::vec2 pixel) {
    // On hold, a click anywhere goes on; nothing of it reaches the game.
    if (paused()) {
      app::go_on(*host_);
      return;
    }
    host_->queue_click(pixel, framebuffer_size());
  }

  void route_input(core::World& world) {
    const InputFrame& input = presenter_.poll_input();
    if (input.close_requested) closed_ = true;
    if (controls_) {
      for (int i = 0; i < input.key_count; ++i) controls_->key(input.keys[static_cast<std::size_t>(i)]);
      return;
    }
    // Only a person is taken away by the window losing focus: with nobody at it (the autopilot, a
    // screenshot, a script) a run on hold would wait forever for a click that never comes, and
    // test windows on one display take the focus from each other.
    if (input.interrupted && host_ != nullptr && person_plays()) app::interrupt(*host_);
    if (name_entry_.is_open()) return type_name(input);
    for (int i = 0; i < input.touch_count; ++i) {
      const Touch& t = input.touches[static_cast<std::size_t>(i)];
      glm::vec2 at(t.pixel_x, t.pixel_y);
      // Space and Return press RETRY where the lose panel shows it (a click there would).
      if (t.confirm_key && !paused())
        if (auto retry = retry_button_point(world, framebuffer_size())) at = *retry;
      route(at);
    }
    if (input.back_pressed && host_ != nullptr) {
      // The back key leads to the game's own question, from a run on hold too.
      app::go_on(*host_);
      host_->queue(host::HostInput::back);
    }
  }

  // While the name is typed everything goes to its card: nothing reaches the game.
  void type_name(const InputFrame& input) {
    for (int i = 0; i < input.char_count; ++i) name_entry_.type(input.chars[static_cast<std::size_t>(i)]);
    for (int i = 0; i < input.key_count; ++i) name_entry_.key(input.keys[static_cast<std::size_t>(i)]);
    const float scale = scene_.canvas().scale;
    const glm::vec2 origin = scene_.canvas().origin;
    for (int i = 0; i < input.touch_count && name_entry_.is_open(); ++i) {
      const Touch& t = input.touches[static_cast<std::size_t>(i)];
      if (!t.from_key) name_entry_.click((t.pixel_x - origin.x) / scale, (t.pixel_y - origin.y) / scale);
    }
    if (input.back_pressed) name_entry_.cancel();
  }

  void report_missing() {
    const auto& sprites = scene_.missing_sprites();
    for (; reported_sprites_ < sprites.size(); ++reported_sprites_) {
      err_ << "tapdrift play: the scene names a sprite that data/sprites lacks: " << sprites[reported_sprites_] << '\n';
    }
    const auto& clips = audio_.unknown_clips();
    for (; reported_clips_ < clips.size(); ++reported_clips_) {
      err_ << "tapdrift play: the scene names a sound that data/sounds lacks: " << clips[reported_clips_] << '\n';
    }
  }

  PlayOptions options_;
  std::ostream& err_;
  Presenter presenter_;
  render::SceneRenderer scene_;
  render::DrawList list_;
  AudioBridge audio_;
  DesktopAppServices app_;
  ads::AdSettings ad_settings_;
  AdCardHit card_;
  NameEntry name_entry_;
  core::World* world_ = nullptr;
  host::Host* host_ = nullptr;
  ReplayControls* controls_ = nullptr;
  double last_frame_seconds_ = 0.0;
  std::string last_run_, notice_;
  double notice_left_ = 0.0;
  bool closed_ = false;
  bool screenshot_done_ = false, screenshot_ok_ = false;
  std::size_t reported_sprites_ = 0, reported_clips_ = 0;
};

// The play session a host's world is drawn by, for the script commands (set when the session
// attaches to the host's launch).
struct SessionOf {
  PlaySession* session = nullptr;
};

void PlaySession::attach(host::Host& host) {
  host.state<SessionOf>().session = this;
  attach_world(host);
}

// The session showing the host's current world, or null (a host with no window).
PlaySession* session_of(host::Host& host) {
  PlaySession* session = host.state<SessionOf>().session;
  return session != nullptr && host.launched() && session->has_world(host.world()) ? session : nullptr;
}

sim::SimOutcome no_window() {
  return sim::SimOutcome::error("there is no window (`screenshot` works under `tapdrift play --script`)");
}

sim::SimStep compile_screenshot(const sim::ScriptWords& l, std::string& error) {
  if (l.words.size() != 2) return error = "expected: screenshot FILE", nullptr;
  std::string path = l.words[1];
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  return [path](host::Host& host) {
    PlaySession* session = session_of(host);
    if (session == nullptr) return no_window();
    if (!session->screenshot_now(host.world(), path))
      return sim::SimOutcome::error("screenshot: cannot save " + path);
    return sim::SimOutcome::ok();
  };
}

void register_window_hooks() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  sim::SimRegistry& registry = sim::SimRegistry::instance();
  registry.add_command("screenshot", compile_screenshot);
  // In the window a scripted interruption is the window losing focus, seen by the next frame.
  const sim::SimCommand* interrupt = registry.find_command("interrupt");
  sim::SimCommand headless_interrupt = interrupt ? *interrupt : sim::SimCommand();
  registry.add_command("interrupt", [headless_interrupt](const sim::ScriptWords& l, std::string& error) -> sim::SimStep {
    sim::SimStep fallback = headless_interrupt ? headless_interrupt(l, error) : sim::SimStep();
    if (!error.empty()) return nullptr;
    return [fallback](host::Host& host) {
      PlaySession* session = session_of(host);
      if (session == nullptr) return fallback ? fallback(host) : no_window();
      session->interrupt_window();
      return sim::SimOutcome::ok();
    };
  });
  // `minimise`: the window minimised by the window system (a window manager must run).
  registry.add_command("minimise", [](const sim::ScriptWords& l, std::string& error) -> sim::SimStep {
    if (l.words.size() != 1) return error = "minimise takes no words", nullptr;
    return [](host::Host& host) {
      PlaySession* session = session_of(host);
      if (session == nullptr) return no_window();
      if (auto e = session->minimise_window(); !e.empty()) return sim::SimOutcome::error("minimise: " + e);
      return sim::SimOutcome::ok();
    };
  });
  // In the window a scripted tap is a click: it goes through the ad card and the UI first.
  // Outside a play session the simulator's own tap stays in charge.
  const sim::SimCommand* original = registry.find_command("tap");
  sim::SimCommand headless_tap = original ? *original : sim::SimCommand();
  registry.add_command("tap", [headless_tap](const sim::ScriptWords& l, std::string& error) -> sim::SimStep {
    sim::SimStep fallback = headless_tap ? headless_tap(l, error) : sim::SimStep();
    if (!error.empty()) return nullptr;
    double x = host::k_headless_screen_width / 2, y = host::k_headless_screen_height / 2;
    if (l.words.size() == 3) {
      x = std::strtod(l.words[1].c_str(), nullptr);
      y = std::strtod(l.words[2].c_str(), nullptr);
    }
    return [fallback, x, y](host::Host& host) {
      PlaySession* session = session_of(host);
      if (session == nullptr) return fallback ? fallback(host) : no_window();
      session->click_at(x, y);
      return sim::SimOutcome::ok();
    };
  });
}

std::uint64_t clock_seed() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Keeps each run of `host` as the data folder's last replay and its level's best (bounded).
// A leaderboard link, when there is one, is offered each run too, and the session keeps the last
// for its share button (with no data folder too).
std::shared_ptr<void> start_recording(host::Host& host, const std::filesystem::path& data_dir,
                                      LeaderboardLink* board, PlaySession& session) {
  // Disk work never stalls a frame: the shelf writes on a thread of its own.
  std::shared_ptr<ShelfWriter> writer;
  if (!data_dir.empty()) {
    writer = std::make_shared<ShelfWriter>(std::make_unique<FolderArea>(data_dir / "replays"), k_replay_shelf_bytes);
  }
  auto recorder = record_runs(host, [writer, board, &session](const RecordedRun& run) {
    session.ran(run);
    if (writer) writer->keep(run);
    if (board) board->offer(run);
  });
  return std::shared_ptr<void>(recorder.get(), [recorder, writer](void*) {});
}

// `--replay FILE`: the run computed again in the window, frame by frame at its recorded frame
// times, with the controls; the preferences stay in memory, so the player's own are never touched.
int watch_replay(PlaySession& session, const PlayOptions& options, host::HostOptions host_options, std::ostream& out,
                 std::ostream& err) {
  std::string bytes;
  if (!read_file(options.replay_file, bytes)) {
    err << "tapdrift play: cannot read the replay " << options.replay_file << '\n';
    return 2;
  }
  host_options.seed = replay_seed(bytes);
  host_options.data_dir.clear();
  host::Host host(host_options, out);
  std::string error = host.open();
  auto viewer = error.empty() ? view_replay(bytes, host, error) : nullptr;
  if (!viewer) {
    err << "tapdrift play: " << options.replay_file << ": " << error << '\n';
    return 2;
  }
  ReplayControls controls(std::move(viewer));
  session.set_controls(&controls);
  if (error = controls.viewer().launch(); !error.empty()) {
    err << "tapdrift play: " << error << '\n';
    return 2;
  }
  while (!session.done()) {
    session.take_input(host.world());
    if (controls.take_restart()) controls.viewer().launch();
    const int frames = controls.frames_to_run();
    // The last of a double-speed pair is the one drawn; a paused or ended run is drawn as it stands.
    for (int i = 0; i < frames; ++i) controls.viewer().step();
    if (frames == 0) session.draw_still(host.world());
    controls.update_taps(std::max(session.last_frame_seconds(), 1.0 / 60.0));
  }
  session.set_controls(nullptr);
  return session.screenshot_failed() ? 1 : 0;
}

}  // namespace

int run_play(const PlayOptions& options, std::ostream& out, std::ostream& err) {
  std::string script;
  if (!options.script_file.empty()) {
    if (!read_file(options.script_file, script)) {
      err << "tapdrift play: cannot read the script " << options.script_file << '\n';
      return 2;
    }
    if (!options.ads.empty()) {
      // A script sets the network with its own `ads` command; --ads becomes its first line.
      ads::AdSettings settings;
      ads::apply_ad_option(options.ads, settings);
      const ads::AdSettings defaults;
      if (settings.interstitial_seconds != defaults.interstitial_seconds ||
          settings.rewarded_seconds != defaults.rewarded_seconds || settings.seed != defaults.seed) {
        err << "tapdrift play: with --script, --ads takes only fill, delay or off\n";
        return 2;
      }
      std::ostringstream line;
      if (settings.offline) {
        line << "ads off\n";
      } else {
        line << "ads fill " << settings.fill << " delay " << settings.load_delay_seconds << '\n';
      }
      script = line.str() + script;
    }
    if (!options.screenshot_file.empty()) {
      // The screenshot comes after the script has put the window into its state.
      const long frames = std::lround(options.screenshot_after_seconds * 60.0);
      script += "\nframes " + std::to_string(frames) + "\nscreenshot \"" + options.screenshot_file + "\"\n";
    }
  }

  PlaySession session(options, err);
  if (auto error = session.open(); !error.empty()) {
    err << "tapdrift play: " << error << '\n';
    return 2;
  }
  register_window_hooks();
  struct Clear {
    PlaySession& s;
    ~Clear() { s.detach(); }
  };

  // A test hook (a script, a screenshot) runs like the simulator: seed 1 and a temporary data
  // folder unless told otherwise, so it repeats and never touches the player's saved game.
  const bool test_hook = !options.script_file.empty() || !options.screenshot_file.empty();
  host::HostOptions host_options;
  host_options.seed = options.seed ? *options.seed : (test_hook ? 1 : clock_seed());
  host_options.scene_file = options.scene_file;
  host_options.data_dir = options.data_dir;
  // Every launch of the host, a script's too, gets the window.
  host_options.attach = [&session](host::Host& host) { session.attach(host); };
  if (!test_hook) {
    host_options.saving = storage::Saving::background;
    if (host_options.data_dir.empty()) {
      if (auto dir = storage::default_data_directory()) {
        host_options.data_dir = *dir;
      } else {
        err << "tapdrift: " << storage::k_no_data_directory_message << '\n';
        host_options.data_notice = storage::k_no_data_directory_notice;
      }
    }
  }

  if (!script.empty()) {
    Clear clear{session};
    return sim::run_script(host_options, script, out, err);
  }
  if (!options.replay_file.empty()) {
    Clear clear{session};
    return watch_replay(session, options, host_options, out, err);
  }

  int status = 0;
  {
    // With a leaderboard, the application starts from a ticket's seed when one is kept, so that
    // its runs can rank; otherwise from its own.
    const auto board = open_leaderboard(options.leaderboard_url, host_options.data_dir);
    if (board && !options.seed && !test_hook)
      if (const auto ticket = board->take_ticket()) host_options.seed = *ticket;
    host::Host host(host_options, out);
    Clear clear{session};
    if (auto error = host.open(); !error.empty()) {
      err << "tapdrift play: " << error << '\n';
      return 2;
    }
    // Each run is kept as a replay in the data folder (a temporary one keeps nothing).
    const auto recorder = start_recording(host, host_options.data_dir, board.get(), session);
    session.set_board(board ? board->board() : nullptr);
    if (board) board->take_names_from(session.name_entry());
    if (auto error = host.launch(); !error.empty()) {
      err << "tapdrift play: " << error << '\n';
      return 2;
    }
    // --autoplay: the autopilot (a tool registered with the console as `autoplay`) plays in the
    // window as it does headless: `autoplay on` has it look and act in the frame hooks of every
    // frame that is not on hold.
    if (options.autoplay) {
      const sim::SimCommand* autoplay = sim::SimRegistry::instance().find_command("autoplay");
      sim::ScriptWords words;
      words.line = "autoplay on";
      words.words = {"autoplay", "on"};
      words.starts = {0, 9};
      std::string error;
      const sim::SimStep pilot_on = autoplay ? (*autoplay)(words, error) : sim::SimStep();
      if (!pilot_on || pilot_on(host).kind != sim::SimOutcome::Kind::ok) {
        err << "tapdrift play: the autopilot is not built into this program\n";
        return 2;
      }
    }
    // The first frame has no measured time yet; afterwards each frame is as long as the last one
    // took to show (the world clamps a long one).
    double dt = 1.0 / 60.0;
    FrameQuantizer clock;
    while (!session.done()) {
      session.take_input(host.world());
      host.frame(clock.next(dt));
      session.after_frame(host);
      if (board) board->frame(host);
      const double measured = session.last_frame_seconds();
      dt = measured > 0.0 ? measured : 1.0 / 60.0;
    }
    if (session.screenshot_failed()) status = 1;
    session.set_board(nullptr);
  }
  return status;
}

}  // namespace platform::app::desktop
