// The page's one play session, wired into the headless host through a launch hook (as the
// desktop window is), and driven by the browser's animation frames.
#include "host/web/web_play.h"

#include <GLES3/gl3.h>
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_settings.h"
#include "host/desktop/audio_bridge.h"
#include "host/desktop/replay_window.h"
#include "host/desktop/tap_router.h"
#include "platform/app/frame_quantizer.h"
#include "platform/app/interruption.h"
#include "platform/app/recorded_run.h"
#include "host/desktop/replays.h"
#include "platform/app/replay_shelf.h"
#include "host/web/local_storage_area.h"
#include "host/web/page_lifecycle.h"
#include "host/web/ui_report.h"
#include "host/web/web_canvas.h"
#include "host/web/web_leaderboard.h"
#include "host/web/web_replays.h"
#include "host/web/web_share.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/openal/openal_output.h"
#include "platform/audio/synth.h"
#include "platform/core/world.h"
#include "platform/render/ad_card.h"
#include "platform/render/font.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/message_card.h"
#include "platform/render/pause_card.h"
#include "platform/render/resolution_governor.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/sprite_atlas.h"
#include "host/host.h"
#include "platform/sim/sim_names.h"
#include "platform/sim/sim_registry.h"
#include "platform/storage/web_storage_backend.h"
#include "state/leaderboard_prefs.h"

namespace platform::app::web {
namespace {

// Where the page's package puts the game's data/ (the fonts keep their Debian paths).
constexpr const char* k_data_folder = "/data";
constexpr const char* k_context_lost_notice = "PAUSED\nThe picture was lost.\nThe game waits for you when it comes back.";

// What the page says of a link to a run it cannot show, over the game, with PLAY under it.
constexpr const char* k_link_damaged = "This link to a run is damaged, so the run cannot be shown.";
constexpr const char* k_link_cut = "This link to a run is cut short or damaged, so the run cannot be shown.";
constexpr const char* k_link_foreign =
    "This run was played on another version of the game, so it cannot be shown here.";
constexpr const char* k_link_no_server =
    "This link names a run on a server this page does not use, so it cannot be shown.";
constexpr const char* k_link_unknown_run = "The server does not know this run, so it cannot be shown.";
constexpr const char* k_link_unreachable = "The server with this run did not answer, so it cannot be shown.";
// How long a notice of a share stays (seconds), and how long of that it fades out.
constexpr double k_notice_seconds = 2.5, k_notice_fade_seconds = 0.4;

// The graphics quality presets: how many pixels per CSS pixel the world is drawn with at most, and
// how many samples per pixel. Phones have screens of 2 to 3.5 device pixels per CSS pixel, and most
// of a frame's cost is its pixels: preset 1 (devices with little memory) draws the world at 1.5
// without multisampling; preset 2 at 2 (sharp at arm's length on any phone) with 4 samples;
// preset 0 (asked for by nothing in the game today) at 1. The text and controls are drawn over
// the stretched world at the canvas's own resolution: every device pixel with preset 2, at most 2
// per CSS pixel with the others, because on a modest phone's 3x screen the full canvas alone
// (stretching the world, drawing the controls, the browser putting it on screen) costs as much as
// the world, and text at 2 per CSS pixel is still sharp at arm's length.
struct QualityPreset {
  double max_pixel_ratio;
  int samples;
  double max_canvas_ratio;
};
constexpr QualityPreset k_quality_presets[] = {{1.0, 0, 2.0}, {1.5, 0, 2.0}, {2.0, 4, WebCanvas::k_max_pixel_ratio}};

// The presets are where the world's resolution starts: from there it follows the frames the device
// really draws (render::ResolutionGovernor), down this ladder to half a pixel per CSS pixel (on a
// 3x screen a sixth of the device's pixels, stretched under text and controls that stay sharp),
// and back up to the sharpest preset's.
std::vector<render::ResolutionRung> resolution_ladder() {
  return {{2.0, 4}, {2.0, 0}, {1.75, 0}, {1.5, 0}, {1.25, 0}, {1.0, 0}, {0.85, 0}, {0.75, 0}, {0.65, 0}, {0.5, 0}};
}
std::size_t start_rung(const QualityPreset& preset) {
  const std::vector<render::ResolutionRung> ladder = resolution_ladder();
  for (std::size_t i = 0; i < ladder.size(); ++i) {
    if (ladder[i].world_ratio <= preset.max_pixel_ratio && ladder[i].samples <= preset.samples) return i;
  }
  return ladder.size() - 1;
}

// The world's resolution as it stands, for whoever watches the page (bench/web_fps.mjs).
// clang-format off
EM_JS(void, page_world_resolution, (double ratio, int samples, double rate), {
  Module['tapdriftWorldResolution'] = {'ratio': ratio, 'samples': samples, 'rate': rate};
});
// clang-format on

// clang-format off
EM_JS(void, page_started, (), {
  if (Module['tapdriftStarted']) Module['tapdriftStarted']();
});
// clang-format on

// clang-format off
EM_JS(void, page_failed, (const char* text), {
  if (Module['tapdriftFailed']) Module['tapdriftFailed'](UTF8ToString(text));
});
// clang-format on

// clang-format off
EM_JS(void, page_open_url, (const char* url), {
  window.open(UTF8ToString(url), '_blank', 'noopener');
});
// clang-format on

// Quitting a page is leaving it, as the back gesture would (past the history entry the canvas
// added for that gesture); where there is nothing to go back to, the page says the game ended.
// clang-format off
EM_JS(void, page_leave, (), {
  Module['tapdriftLeaving'] = true;
  if (Module['tapdriftEnded']) Module['tapdriftEnded']();
  if (history.state && history.state['tapdrift']) {
    window.addEventListener('popstate', function() { history.back(); }, {'once': true});
  }
  history.back();
});
// clang-format on

// Browsers start a page's audio suspended and let it play only from inside a user gesture, and
// a touch's start is not one: resume at the end of a touch, a click or a key. A hidden page keeps
// its sound off until it shows again, and a held one (a run on hold, the picture lost) until the
// game lets it go (hold_page_sound). Until the page's first gesture the sound sleeps whatever
// wakes it: a browser may start a context by itself when a voice starts after the page was
// activated some other way (the game's voices start as their sounds are made, after the first
// frame), and a game nobody has touched yet is silent (sleep_sound_until_gesture).
// clang-format off
EM_JS(void, watch_audio, (), {
  function each(f) {
    if (typeof AL === 'undefined' || !AL.contexts) return;
    for (var id in AL.contexts) {
      var c = AL.contexts[id];
      if (c && c.audioCtx) f(c.audioCtx);
    }
  }
  var gestured = false;
  function resume() {
    if (!gestured) return;
    if (!document.hidden && !Module['tapdriftSoundHeld']) each(function(a) { if (a.state === 'suspended') a.resume(); });
  }
  Module['tapdriftSoundUntilGesture'] = function() {
    if (!gestured) each(function(a) { if (a.state === 'running') a.suspend(); });
  };
  Module['tapdriftHoldSound'] = function(held) {
    Module['tapdriftSoundHeld'] = held;
    if (held) each(function(a) { if (a.state === 'running') a.suspend(); });
    else resume();
  };
  // The state of each of the page's audio contexts ('running', 'suspended'), for whoever watches
  // the page from outside: Closure renames the sound library's own names.
  Module['tapdriftSoundStates'] = function() {
    var states = [];
    each(function(a) { states.push(a.state); });
    return states;
  };
  ['touchend', 'mouseup', 'keydown', 'click'].forEach(function(type) {
    window.addEventListener(type, function() { gestured = true; resume(); }, true);
  });
  document.addEventListener('visibilitychange', function() {
    if (document.hidden) each(function(a) { if (a.state === 'running') a.suspend(); });
    else resume();
  });
});
// clang-format on

// clang-format off
EM_JS(void, sleep_sound_until_gesture, (), {
  if (Module['tapdriftSoundUntilGesture']) Module['tapdriftSoundUntilGesture']();
});
// clang-format on

// clang-format off
EM_JS(void, hold_page_sound, (int held), {
  if (Module['tapdriftHoldSound']) Module['tapdriftHoldSound'](!!held);
});
// clang-format on

class WebAppServices final : public core::AppServices {
 public:
  void quit() override { quit_requested = true; }
  void open_url(const std::string& url) override {
    if (!url.empty()) page_open_url(url.c_str());
  }
  // A phone's graphics share the device's memory: the browser's figure for it is the best there is.
  int graphics_memory_size() override { return device_memory_mb(); }
  void set_quality_level(int level, bool) override {
    quality_level = std::clamp(level, 0, static_cast<int>(std::size(k_quality_presets)) - 1);
  }
  core::BoardService* board() override { return board_service; }
  void share_run() override {
    if (on_share) on_share();
  }
  std::function<void()> on_share;
  bool quit_requested = false;
  int quality_level = 2;
  core::BoardService* board_service = nullptr;
};

class WebPlay {
 public:
  explicit WebPlay(const WebOptions& options) : options_(options), scene_(sprites_, font_), bridge_(output_, clips_) {}

  std::string open() {
    std::string error;
    if (!canvas_.open(options_.canvas, &error)) return error;
    const std::string data = k_data_folder;
    // The build bakes the font and the sprites into the package (/baked), always: the page carries
    // neither the fonts nor the code that bakes them.
    if (!font_.load_baked("/baked/font.atlas", &error)) return error;
    if (!sprites_.load_baked("/baked/sprites.atlas", data + "/sprites", &error)) return error;
    apply_quality();
    if (!renderer_.init(font_, sprites_, &error)) return error;
    watch_page();
    // The sounds are made after the first frame (synthesize_next_sound): only their names now.
    if (!audio::sound_recipes(data + "/sounds", sound_files_, &error)) return error;
    if (options_.sound) {
      std::string note;
      if (output_.open(nullptr, &note)) {
        watch_audio();
      } else {
        std::cerr << "tapdrift: " << note << '\n';
      }
    }
    if (auto e = ads::apply_ad_option(options_.ads, ad_settings_); !options_.ads.empty() && !e.empty()) {
      return "ads=" + options_.ads + ": " + e;
    }

    host_options_.attach = [this](host::Host& host) { attach(host); };
    const auto clock = std::chrono::system_clock::now().time_since_epoch().count();
    host_options_.seed = options_.seed ? *options_.seed : static_cast<std::uint64_t>(clock);
    host_options_.scene_file = data + "/scenes/Game.json";
    app_.on_share = [this] { share(); };
    const AddressLink link = link_in_address();
    if (link.kind == AddressLink::Kind::run) {
      const auto id = parse_run_id(link.text);
      const std::string server = web_leaderboard_url();
      if (!id) return start("", k_link_damaged);
      if (server.empty()) return start("", k_link_no_server);
      // The game starts once the run is in (frame() takes the answer).
      fetch_run(server, *id);
      waiting_for_run_ = true;
      return "";
    }
    std::string replay;
    if (link.kind == AddressLink::Kind::replay) {
      if (link.text.empty() || !replay_from_link_text(link.text, replay)) return start("", k_link_damaged);
    }
    return start(replay, "");
  }

  // Starts the application: the replay shown, when `replay` is one that can be computed here;
  // otherwise the game, under a card saying why the replay cannot be shown (`problem`, or what
  // the replay turned out to be) with PLAY to play.
  std::string start(const std::string& replay, std::string problem) {
    if (!replay.empty()) {
      host::HostOptions viewing = host_options_;
      viewing.seed = replay_seed(replay);
      host_ = std::make_unique<host::Host>(viewing, std::cout);
      if (auto e = host_->open(); !e.empty()) return e;
      std::string error;
      if (auto viewer = view_replay(replay, *host_, error)) {
        controls_ = std::make_unique<desktop::ReplayControls>(std::move(viewer));
        // On the page a tap (or a click, Space, Return) pauses, goes on and starts again.
        controls_->set_touch(true);
        return controls_->viewer().launch();
      }
      problem = error.find("version") != std::string::npos ? k_link_foreign : k_link_cut;
      host_.reset();
    }
    if (!problem.empty()) {
      link_problem_ = problem;
      forget_address_link();
    }
    // With a leaderboard, the application starts from a ticket's seed when one is kept, so that
    // its runs can rank; otherwise from its own.
    replay_area_ = make_local_storage_replays();
    shelf_ = std::make_unique<ReplayShelf>(*replay_area_, k_web_replay_bytes);
    board_ = open_web_leaderboard(*shelf_, *replay_area_);
    if (board_ && !options_.seed)
      if (const auto ticket = board_->take_ticket()) host_options_.seed = *ticket;
    // The host's own data folder lives in the page's memory and is left empty: the launch hook
    // moves the preferences to localStorage before the scene reads them.
    host_ = std::make_unique<host::Host>(host_options_, std::cout);
    if (auto e = host_->open(); !e.empty()) return e;
    // A touch goes to the ad card as it was drawn last (the next frame takes it before anything
    // moves), then to the user interface, then to the game.
    host_->set_click_router([this](host::Host& h, glm::vec2 at, glm::vec2 screen) {
      desktop::route_tap(h.world(), &ads::AdClient::of(h.world()), card_, at, screen);
    });
    app_.board_service = board_ ? board_->board() : nullptr;
    recorder_ = record_runs(*host_, [this](const RecordedRun& run) {
      shelf_->keep(run);
      last_run_ = run.bytes;
      if (board_) board_->offer(run);
    });
    if (auto e = host_->launch(); !e.empty()) return e;
    return "";
  }

  // One animation frame of the browser.
  void frame() {
    const bool started_before = started_;
    if (waiting_for_run_) {
      take_linked_run();
      return;
    }
    if (canvas_.context_lost()) {
      // Time stands still: no world frame, no ad tick, nothing drawn, until the picture is back;
      // a run under way waits for the player after that too.
      if (!notice_shown_) {
        show_page_notice(k_context_lost_notice);
        if (!controls_) app::interrupt(*host_);
      }
      notice_shown_ = true;
      last_time_ = -1.0;
      hold_sound(true);
      return;
    }
    if (canvas_.take_restored() && !rebuild_gpu()) return;
    canvas_.set_pixel_ratio_cap(k_quality_presets[static_cast<std::size_t>(app_.quality_level)].max_canvas_ratio);
    canvas_.fit();
    scene_.set_safe_area(controls_ ? desktop::ReplayControls::insets_with_caption(canvas_.safe_insets(),
                                                                                  canvas_.width(), canvas_.height())
                                   : canvas_.safe_insets());
    apply_quality();
    const double now = emscripten_get_now() / 1000.0;
    // The first frame has no measured time yet; afterwards each is as long as the browser took
    // between two of them (the world clamps a long one).
    frame_seconds_ = last_time_ < 0.0 ? 1.0 / 60.0 : std::max(now - last_time_, 0.0);
    // A frame that made a sound took that long for it, not for drawing: the governor skips it.
    if (last_time_ >= 0.0 && governor_ && !sound_made_ && governor_->frame(frame_seconds_)) apply_quality();
    sound_made_ = false;
    last_time_ = now;
    notice_left_ = std::max(notice_left_ - frame_seconds_, 0.0);
    if (std::string notice = take_share_notice(); !notice.empty()) {
      notice_ = std::move(notice);
      notice_left_ = k_notice_seconds;
    }
    // The touches gathered since the last frame go in before it, as in every host.
    route_input(host_->world());
    if (controls_) {
      if (controls_->take_restart()) controls_->viewer().launch();
      const int frames = controls_->frames_to_run();
      for (int i = 0; i < frames; ++i) controls_->viewer().step();
      if (frames == 0) draw(host_->world());
      controls_->update_taps(frame_seconds_);
    } else {
      host_->frame(clock_.next(frame_seconds_));
      // A run on hold ran no world frame: the world is drawn as it stands, under the pause.
      if (host_->paused()) draw(host_->world());
      if (board_) board_->frame(*host_);
    }
    hold_sound(!controls_ && host_->paused());
    sleep_sound_until_gesture();
    if (started_before) synthesize_next_sound();
    if (app_.quit_requested) end();
  }

  // The page was hidden, frozen or turned sideways (tapdrift_interrupted): a run under way is put
  // on hold from the next frame, which the page gets only once it shows again, so no time passes
  // for it meanwhile; the time the page spent away is not counted either.
  void interrupt() {
    if (!host_) return;
    last_time_ = -1.0;
    if (!controls_ && host_) app::interrupt(*host_);
  }

  // The user interface's rectangles in CSS pixels (tapdrift_ui_rects).
  std::string ui_rects() {
    if (!host_) return "[]";
    std::vector<HostElement> host;
    if (card_.shown) {
      host.push_back({"ad_card", card_.layout.card, false});
      host.push_back({"ad_close", card_.layout.close_button, true});
      host.push_back({"ad_action", card_.layout.action_button, true});
    }
    if (pause_.shown) host.push_back({"pause_go_on", pause_.layout.go_on_button, true});
    if (controls_)
      host.push_back(
          {"replay_caption", desktop::ReplayControls::caption_rect(scene_.canvas()), false, controls_->hints()});
    if (link_card_.shown) host.push_back({"link_play", link_card_.layout.button, true});
    if (notice_left_ > 0.0) host.push_back({"share_notice", notice_rect_, false});
    return ui_report(host_->world(), font_, scene_.canvas(), 1.0 / canvas_.pixel_ratio(), host);
  }
  // Reads a NAME of the simulator's console in the running world (tapdrift_read).
  std::string read(const std::string& text) {
    // A replay shown from the address: "replay:end" is the end computed so far ("" before it).
    if (text == "replay:end") return controls_ ? controls_->viewer().computed_end() : "error: no replay is shown";
    // "link:problem": the sentence the page shows about the link it was opened with ("" for none).
    if (text == "link:problem") return link_problem_;
    if (!host_) return "error: the game is not running yet";
    sim::Name name;
    if (auto e = sim::parse_name(text, name); !e.empty()) return "error: " + e;
    sim::Reading reading;
    if (auto e = sim::read_name(*host_, name, reading); !e.empty()) return "error: " + e;
    return sim::format_reading(reading);
  }

 private:
  // The answer to a `#run=` link, once it came: the run shown, or the game under a card saying
  // why not.
  void take_linked_run() {
    std::optional<FetchedRun> run = take_fetched_run();
    if (!run) return;
    waiting_for_run_ = false;
    std::string problem;
    if (run->status == 0) {
      problem = k_link_unreachable;
    } else if (run->status != 200) {
      problem = k_link_unknown_run;
    } else if (run->bytes.empty()) {
      problem = k_link_cut;
    }
    if (auto e = start(problem.empty() ? run->bytes : "", problem); !e.empty()) {
      emscripten_cancel_main_loop();
      page_failed(e.c_str());
    }
  }

  // The share button: the run that ended last, as a short link to the server's copy when the
  // player has said yes to the page's server, else as a link carrying the whole replay.
  void share() {
    if (last_run_.empty()) return;
    auto long_link = [text = replay_link_text(last_run_)] { return page_link("#replay=" + text); };
    if (!board_) return share_link(long_link());
    board_->share(last_run_, [long_link](std::optional<std::int64_t> id) {
      share_link(id ? page_link("#run=" + std::to_string(*id)) : long_link());
    });
  }

  // Holds the page's sound (and the game's sources) while a run is on hold or the picture is
  // lost; lets it go when the player goes on.
  void hold_sound(bool held) {
    if (held != sound_held_) {
      sound_held_ = held;
      output_.set_held(held);
      hold_page_sound(held ? 1 : 0);
    } else if (held) {
      // Something outside the game can wake the page's audio while it is held: the sound
      // library's own resume at the first key or touch, or a resume still under way from before
      // the hold. Held, it is put back to sleep every frame.
      hold_page_sound(1);
    }
  }

  // The context came back with nothing on it: the renderer makes its programs, buffers and
  // textures again, and the game carries on where it stood.
  bool rebuild_gpu() {
    // The old objects belong to the lost context: deleting them only raises errors, which must
    // not count against the new ones.
    renderer_.shutdown();
    while (glGetError() != GL_NO_ERROR) {
    }
    std::string error;
    if (!renderer_.init(font_, sprites_, &error)) {
      emscripten_cancel_main_loop();
      page_failed(("the picture cannot be made again: " + error).c_str());
      return false;
    }
    show_page_notice("");
    notice_shown_ = false;
    last_time_ = -1.0;
    return true;
  }

  void apply_quality() {
    if (applied_level_ != app_.quality_level || !governor_) {
      const QualityPreset& preset = k_quality_presets[static_cast<std::size_t>(app_.quality_level)];
      governor_ = std::make_unique<render::ResolutionGovernor>(resolution_ladder(), start_rung(preset));
      applied_level_ = app_.quality_level;
      applied_samples_ = -1;
    }
    const render::ResolutionRung& rung = governor_->rung();
    renderer_.set_scene_scale(static_cast<float>(rung.world_ratio / canvas_.pixel_ratio()));
    // A renderer that found it cannot resolve samples has turned them off for good.
    if (applied_samples_ > 1 && renderer_.multisample() == 0) multisample_failed_ = true;
    const int samples = multisample_failed_ ? 0 : rung.samples;
    if (applied_samples_ != samples || applied_ratio_ != rung.world_ratio) {
      renderer_.set_multisample(samples);
      applied_samples_ = samples;
      applied_ratio_ = rung.world_ratio;
      page_world_resolution(rung.world_ratio, samples, governor_->rate());
    }
  }

  // A launch of the application: the new world gets the canvas, the sound and the page's storage.
  void attach(host::Host& host) {
    bridge_.reset();
    card_.shown = false;
    app_.quit_requested = false;
    core::World& world = host.world();
    world.set_app(&app_);
    world.set_draw_hook([this, &world] { draw(world); });
    // The game's sources play exactly as long as the sound does.
    for (const auto& [name, seconds] : clip_lengths_) audio::AudioSource::set_clip_duration(world, name, seconds);
    ads::AdClient::of(world).reset(ad_settings_, 0.0);
    // A replay shown keeps its preferences in memory: the player's own are never read or touched.
    if (!controls_) {
      host.store().open(std::make_unique<storage::WebStorageBackend>(make_local_storage_area()));
      state::note_leaderboard_shown(host.store(), app_.board_service);
    }
  }

  // The world's draw hook: once per frame, after the frame's updates.
  void draw(core::World& world) {
    const bool paused = !controls_ && host_->paused();
    // On hold the sound waits where it stands: nothing of the world's sources is followed. Nor
    // are they before every sound is made: a source that sounds by then (the menu's music) starts
    // with its clip.
    if (!paused && next_sound_ == sound_files_.size()) bridge_.sync(world);
    const int w = canvas_.width(), h = canvas_.height();
    scene_.build(world, w, h, list_);
    card_ = desktop::append_shown_ad(ads::AdClient::of(world), list_, sprites_, scene_.canvas());
    pause_.shown = paused;
    if (paused) {
      pause_.layout = render::append_pause_card(list_, sprites_, scene_.canvas().width, scene_.canvas().height);
    }
    link_card_.shown = !link_problem_.empty();
    if (link_card_.shown) {
      link_card_.layout = render::append_message_card(list_, sprites_, scene_.canvas().width, scene_.canvas().height,
                                                      link_problem_, "PLAY");
      link_card_.canvas_scale = scene_.canvas().scale;
    }
    const float fade = static_cast<float>(std::min(notice_left_ / k_notice_fade_seconds, 1.0));
    notice_rect_ = render::append_notice(list_, sprites_, scene_.canvas().width, scene_.canvas().height, notice_, fade);
    notice_scale_ = scene_.canvas().scale;
    if (controls_) controls_->draw(list_, scene_.canvas(), static_cast<float>(w), static_cast<float>(h));
    renderer_.render(list_, w, h);
    if (!paused) output_.update(frame_seconds_);
    report_missing();
    if (!started_) {
      started_ = true;
      page_started();
    }
  }

  // Makes the next sound of data/sounds, one a frame from the frame after the first: the first
  // view waits for none of them, and no task of the page runs as long as making all at once. Each
  // clip's length is known from then on; sources that played before keep the length they had.
  void synthesize_next_sound() {
    if (next_sound_ == sound_files_.size()) return;
    audio::PcmClip clip;
    std::string error;
    if (audio::synthesize_file(sound_files_[next_sound_++], clip, &error)) {
      clips_.emplace_back(clip.name, output_.add_clip(clip));
      clip_lengths_.emplace_back(clip.name, clip.duration_seconds());
      if (host_) audio::AudioSource::set_clip_duration(host_->world(), clip.name, clip.duration_seconds());
    } else {
      std::cerr << "tapdrift: " << error << '\n';
    }
    sound_made_ = true;
  }

  void route_input(core::World& world) {
    const CanvasInput& input = canvas_.poll_input();
    if (controls_) {
      // Watching a replay, a touch pauses and resumes it, or starts it again once it has ended.
      if (input.touch_count > 0) controls_->key(controls_->viewer().done() ? 'R' : ' ');
      return;
    }
    // The user interface's screen is the safe area: a touch is a point of it.
    const render::CanvasRect safe = render::safe_area(canvas_.safe_insets(), canvas_.width(), canvas_.height());
    const glm::vec2 size(safe.width, safe.height);
    if (link_card_.shown) {
      // Over the card only its button (or Space, Return) does anything: PLAY takes it away.
      for (int i = 0; i < input.touch_count; ++i) {
        const CanvasTouch& t = input.touches[static_cast<std::size_t>(i)];
        const float k = link_card_.canvas_scale;
        const render::CanvasRect& b = link_card_.layout.button;
        const float x = (t.pixel_x - safe.x) / k, y = (t.pixel_y - safe.y) / k;
        if (t.confirm_key || (x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height)) link_problem_.clear();
      }
      return;
    }
    for (int i = 0; i < input.touch_count; ++i) {
      const CanvasTouch& t = input.touches[static_cast<std::size_t>(i)];
      // On hold, a touch anywhere goes on; nothing of it reaches the game.
      if (host_->paused_after_queue()) {
        app::go_on(*host_);
        continue;
      }
      glm::vec2 at(t.pixel_x - safe.x, t.pixel_y - safe.y);
      // Space and Return press RETRY where the lose panel shows it (a touch there would).
      if (t.confirm_key)
        if (auto retry = desktop::retry_button_point(world, size)) at = *retry;
      host_->queue_click(at, size);
    }
    if (input.back_pressed) {
      // The back key leads to the game's own question, from a run on hold too.
      app::go_on(*host_);
      host_->queue(host::HostInput::back);
    }
  }

  void report_missing() {
    const auto& sprites = scene_.missing_sprites();
    for (; reported_sprites_ < sprites.size(); ++reported_sprites_) {
      std::cerr << "tapdrift: the scene names a sprite that data/sprites lacks: " << sprites[reported_sprites_] << '\n';
    }
    const auto& clips = bridge_.unknown_clips();
    for (; reported_clips_ < clips.size(); ++reported_clips_) {
      std::cerr << "tapdrift: the scene names a sound that data/sounds lacks: " << clips[reported_clips_] << '\n';
    }
  }

  // The game quit: the loop stops, the sound goes quiet, and the page is left.
  void end() {
    emscripten_cancel_main_loop();
    bridge_.reset();
    output_.close();
    page_leave();
  }

  WebOptions options_;
  WebCanvas canvas_;
  render::Font font_;
  render::SpriteAtlas sprites_;
  render::Renderer renderer_;
  render::SceneRenderer scene_;
  render::DrawList list_;
  audio::OpenAlOutput output_;
  std::vector<std::string> sound_files_;  // the recipes, made one a frame from next_sound_ on
  std::size_t next_sound_ = 0;
  bool sound_made_ = false;  // this frame made a sound
  desktop::AudioBridge::ClipTable clips_;
  std::vector<std::pair<std::string, double>> clip_lengths_;  // each clip's seconds, by name
  desktop::AudioBridge bridge_;
  WebAppServices app_;
  ads::AdSettings ad_settings_;
  desktop::AdCardHit card_;
  // The pause as it was drawn last (canvas units).
  struct PauseHit {
    bool shown = false;
    render::PauseCardLayout layout;
  } pause_;
  // The card over the game saying why a link's run cannot be shown, as it was drawn last.
  struct LinkCardHit {
    bool shown = false;
    render::MessageCardLayout layout;
    float canvas_scale = 1.0f;
  } link_card_;
  std::string link_problem_;
  bool waiting_for_run_ = false;
  // The replay of the run that ended last, which the share button shares.
  std::string last_run_;
  // The notice of the last share, and how long it has left.
  std::string notice_;
  double notice_left_ = 0.0;
  render::CanvasRect notice_rect_;
  float notice_scale_ = 1.0f;
  host::HostOptions host_options_;
  std::unique_ptr<host::Host> host_;
  std::unique_ptr<ReplayShelf::Area> replay_area_;
  std::unique_ptr<ReplayShelf> shelf_;
  std::unique_ptr<WebLeaderboard> board_;
  std::shared_ptr<void> recorder_;
  std::unique_ptr<desktop::ReplayControls> controls_;
  FrameQuantizer clock_;
  double last_time_ = -1.0, frame_seconds_ = 1.0 / 60.0;
  bool started_ = false, notice_shown_ = false, sound_held_ = false;
  int applied_level_ = -1, applied_samples_ = -1;
  double applied_ratio_ = 0.0;
  bool multisample_failed_ = false;
  std::unique_ptr<render::ResolutionGovernor> governor_;
  std::size_t reported_sprites_ = 0, reported_clips_ = 0;
};

// The page's session; it lives as long as the page.
WebPlay* g_play = nullptr;

void run_frame(void* play) { static_cast<WebPlay*>(play)->frame(); }

}  // namespace

std::string parse_web_arguments(const std::vector<std::string>& args, WebOptions& out) {
  out = WebOptions();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--mute") {
      out.sound = false;
      continue;
    }
    if (word != "--seed" && word != "--ads") return "unexpected word \"" + word + "\"";
    if (i + 1 == args.size()) return word + " needs a value";
    const std::string& value = args[++i];
    if (word == "--seed") {
      char* end = nullptr;
      errno = 0;
      const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || value[0] == '-' || *end != '\0' || errno != 0)
        return "seed needs a whole number from 0, not \"" + value + "\"";
      out.seed = seed;
    } else {
      ads::AdSettings check;
      if (auto e = ads::apply_ad_option(value, check); !e.empty()) return "ads=" + value + ": " + e;
      out.ads = value;
    }
  }
  return "";
}

std::string start_web_play(const std::vector<std::string>& args) {
  if (g_play != nullptr) return "the game is running already";
  WebOptions options;
  std::string error = parse_web_arguments(args, options);
  auto play = std::make_unique<WebPlay>(options);
  if (error.empty()) error = play->open();
  if (!error.empty()) {
    page_failed(error.c_str());
    return error;
  }
  g_play = play.release();
  // 0 frames per second: the browser's animation frames set the pace.
  emscripten_set_main_loop_arg(run_frame, g_play, 0, 0);
  return "";
}

}  // namespace platform::app::web

// The page's interruptions (page_lifecycle.h): hidden, frozen, turned sideways.
extern "C" EMSCRIPTEN_KEEPALIVE void tapdrift_interrupted() {
  if (platform::app::web::g_play) platform::app::web::g_play->interrupt();
}

// The test hook: the user interface's rectangles on the page, as JSON (ui_report.h).
extern "C" EMSCRIPTEN_KEEPALIVE const char* tapdrift_ui_rects() {
  static std::string reply;
  using platform::app::web::g_play;
  reply = g_play ? g_play->ui_rects() : "[]";
  return reply.c_str();
}

// The test hook: a NAME of the simulator's console read in the running world, as text.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tapdrift_read(const char* name) {
  static std::string reply;
  using platform::app::web::g_play;
  reply = g_play ? g_play->read(name ? name : "") : "error: the game is not running";
  return reply.c_str();
}
