// Recording: the start of each launch, the frame times and the inputs.
#include "replay/recorder.h"

#include "platform/ads/ad_client.h"
#include "platform/core/world.h"

namespace replay {
Recorder::Recorder(host::Host& host, RunEnded on_run_end)
    : host_(host), on_run_end_(std::move(on_run_end)) {
  host_.set_input_observer(this);
  host_.add_late_hooks(
      [this](host::Host& h) {
        on_launch(h);
      },
      [this](host::Host& h) {
        on_frame(h);
      });
  // A pause and a resume are taken before the frame's hooks, so they belong to the frame's gap.
  host_.add_input_hook([this](host::Host& h, host::HostInput input) {
    if (!launched_ || !h.launched()) return;
    add({.frame = static_cast<std::uint32_t>(h.world().time().frame_count),
         .kind = input == host::HostInput::pause ? InputKind::pause : InputKind::resume});
  });
}

Recorder::~Recorder() {
  if (host_.input_observer() == this) host_.set_input_observer(nullptr);
  if (host_.has_world()) {
    platform::ads::AdClient& ads = platform::ads::AdClient::of(host_.world());
    if (ads.input_observer() == this) ads.set_input_observer(nullptr);
  }
  // The watch stands between the world and its store: put the store back.
  if (watch_ && host_.has_world()) host_.world().set_prefs(&watch_->inner());
}

// Switches only the handing over in run_ended. Events and frames are still recorded while off, so
// a run that ends after switching on again has its replay complete from the launch.
void Recorder::set_on(bool on) { on_ = on; }

void Recorder::on_launch(host::Host& host) {
  replay_ = Replay();
  replay_.seed = host.options().seed;
  ads_taken_ = false;
  input_taken_for_ = 0;
  launched_ = true;
  platform::core::World& world = host.world();
  // The ad client is the world's: the recorder listens to its ad card from each launch on.
  platform::ads::AdClient::of(world).set_input_observer(this);
  watch_ = std::make_unique<RunWatch>(world.prefs(), world);
  watch_->on_run_end = [this](const RunEnd& end) { run_ended(end); };
  world.set_prefs(watch_.get());
  // Before the scene reads anything: the preferences as the launch found them.
  replay_.prefs = watch_->start();
}

void Recorder::take_latched_input() {
  const platform::core::World& world = host_.world();
  const long frame = world.time().frame_count;
  // on_frame and snapshot may both come here in one frame; the second call must not record the
  // same touches again. The test also keeps frame at 1 or more, so frame - 1 below cannot go
  // negative.
  if (frame <= input_taken_for_) return;
  input_taken_for_ = frame;
  const auto& input = world.input();
  // Input latched by frame 8 arrived after frame 7, so it is filed under 7, like a UI tap made
  // while the frame count was 7.
  const auto before = static_cast<std::uint32_t>(frame - 1);
  for (int i = 0; i < input.touch_count(); ++i) add({.frame = before, .kind = InputKind::touch});
  if (input.back_pressed) add({.frame = before, .kind = InputKind::back});
}

void Recorder::on_frame(host::Host& host) {
  if (!launched_) return;
  if (!ads_taken_) {
    // After every launch hook (the window and the simulator each start the network their way).
    const platform::ads::AdSettings& s = platform::ads::AdClient::of(host.world()).settings();
    replay_.ads = {.offline = s.offline,
                   .fill = s.fill,
                   .load_delay_seconds = s.load_delay_seconds,
                   .seed = s.seed,
                   .interstitial_seconds = s.interstitial_seconds,
                   .rewarded_seconds = s.rewarded_seconds};
    ads_taken_ = true;
  }
  take_latched_input();
  const float dt = host.frame_dt();
  if (!replay_.frames.empty() && replay_.frames.back().dt == dt && replay_.frames.back().count < UINT32_MAX) {
    ++replay_.frames.back().count;
  } else {
    replay_.frames.push_back({dt, 1});
  }
}

void Recorder::add(InputEvent e) {
  if (!launched_) return;
  // Touches are taken from a frame's latched input after inputs of later gaps may have come.
  auto at = replay_.events.end();
  while (at != replay_.events.begin() && std::prev(at)->frame > e.frame) --at;
  // Events stay sorted by frame, and equal frames keep their order of arrival: adding frame 4 to
  // 4, 5, 5 puts it after the first 4.
  replay_.events.insert(at, std::move(e));
}

void Recorder::ui_tap(glm::vec2 point, glm::vec2 screen) {
  if (!launched_ || !host_.launched()) return;
  add({.frame = static_cast<std::uint32_t>(host_.world().time().frame_count),
       .kind = InputKind::ui_tap,
       .in_hooks = host_.in_frame_hooks(),
       .x = point.x,
       .y = point.y,
       .w = screen.x,
       .h = screen.y});
}

void Recorder::ad_touched(bool clicked) {
  if (!launched_ || !host_.launched()) return;
  add({.frame = static_cast<std::uint32_t>(host_.world().time().frame_count),
       .kind = clicked ? InputKind::ad_click : InputKind::ad_close,
       .in_hooks = host_.in_frame_hooks()});
}

void Recorder::pressed(const std::string& operation) {
  if (!launched_ || !host_.launched()) return;
  add({.frame = static_cast<std::uint32_t>(host_.world().time().frame_count),
       .kind = InputKind::press,
       .in_hooks = host_.in_frame_hooks(),
       .operation = operation});
}

Replay Recorder::snapshot(const Claim& claim) {
  // A run can end inside a frame, before on_frame has taken that frame's input, so it is fetched
  // here first.
  if (launched_ && host_.launched()) take_latched_input();
  // A copy, so recording goes on and a later run in the same launch still has all events since the
  // launch.
  Replay r = replay_;
  r.claim = claim;
  return r;
}

void Recorder::run_ended(const RunEnd& end) {
  if (!on_ || !on_run_end_) return;
  Replay r = snapshot({.outcome = end.outcome, .level = end.level, .score = end.score});
  // Computed after the snapshot, because the digest covers the events including the input just
  // taken.
  r.claim.digest = run_digest(end.digest, r.events, static_cast<std::uint64_t>(end.frame));
  on_run_end_(r);
}

}  // namespace replay
