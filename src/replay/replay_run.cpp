// Computing a replay frame by frame, and its verdict.
#include "replay/replay_run.h"

#include <ostream>
#include <set>
#include <streambuf>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_settings.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/ui/hit_test.h"

namespace replay {
namespace {

// Plays a replay through a host and decides whether the computed run ends as the replay claims.
// verify_replay parses the bytes, opens and launches a host, steps a ReplayRun until it is done
// and lets judge compare the result with the claim. ReplayRun hooks into the host: at launch it
// puts the replay's preferences and ad settings in place, and in each frame it hands over the
// recorded inputs, first those before the frame, then those of its hooks. It must therefore be
// built before the host is launched.
platform::ads::AdSettings ad_settings_of(const AdNetwork& n) {
  platform::ads::AdSettings s;
  s.offline = n.offline;
  s.fill = n.fill;
  s.load_delay_seconds = n.load_delay_seconds;
  s.seed = n.seed;
  s.interstitial_seconds = n.interstitial_seconds;
  s.rewarded_seconds = n.rewarded_seconds;
  return s;
}

// A stream that keeps nothing: the game's log lines are not part of a verdict.
class NullBuffer final : public std::streambuf {
 protected:
  // Returning EOF would mean failure and put the stream in a bad state, so a flush call with EOF
  // answers 0 and a character answers itself.
  int overflow(int c) override { return c == EOF ? 0 : c; }
};

// Stands between the world and the run's watch and notes each key read before it was written.
class FirstReads final : public platform::core::Preferences {
 public:
  explicit FirstReads(platform::core::Preferences& inner) : inner_(inner) {}
  int get_int(const std::string& key, int fallback) override {
    note(key);
    return inner_.get_int(key, fallback);
  }
  bool has(const std::string& key) override {
    // Asking whether a key exists counts as a read, since the run can take another path on the
    // answer.
    note(key);
    return inner_.has(key);
  }
  void set_int(const std::string& key, int value) override {
    // After this the key's value comes from the run itself, so later reads say nothing about the
    // starting state. A key read earlier stays in read_.
    written_.insert(key);
    inner_.set_int(key, value);
  }
  void end_frame() override { inner_.end_frame(); }
  std::string take_notice() override { return inner_.take_notice(); }

  std::vector<std::string> keys() const { return {read_.begin(), read_.end()}; }

 private:
  void note(const std::string& key) {
    if (!written_.count(key)) read_.insert(key);
  }
  platform::core::Preferences& inner_;
  std::set<std::string> read_, written_;
};

}  // namespace

ReplayRun::ReplayRun(const Replay& replay, host::Host& host)
    : replay_(replay), host_(host), total_(replay.frame_count()) {
  // Both hooks capture this, so the object must stay alive and in place for as long as the host
  // may call them.
  host_.add_late_hooks(
      [this](host::Host& h) {
        // After every launch hook, so the window's or the simulator's own set-up is overridden.
        prefs_ = platform::core::MemoryPreferences();
        // Filled directly, before the wrappers exist. Through FirstReads each key would count as
        // written, and no read of it would be noted. A key listed twice ends with its last value,
        // as canonical_run assumes.
        for (const auto& [key, value] : replay_.prefs) prefs_.set_int(key, value);
        watch_ = std::make_unique<RunWatch>(prefs_, h.world());
        reads_ = std::make_unique<FirstReads>(*watch_);
        // The game's calls now pass through reads_ and then the watch, which was built on prefs_.
        h.world().set_prefs(reads_.get());
        platform::ads::AdClient::of(h.world()).reset(ad_settings_of(replay_.ads), 0.0);
      },
      [this](host::Host&) { apply(true); });
}

host::HostOptions ReplayRun::host_options_for(const Replay& replay, host::HostOptions base) {
  base.seed = replay.seed;
  return base;
}

std::string ReplayRun::launch() {
  frame_ = 0;
  // The three cursors move together: the run of frames, the frames used of it, and the first input
  // not yet passed.
  run_ = run_used_ = next_event_ = 0;
  return host_.launch();
}

float ReplayRun::next_dt() const { return run_ < replay_.frames.size() ? replay_.frames[run_].dt : 0.0f; }

const std::optional<RunEnd>& ReplayRun::last_end() const {
  // A static empty value, because the function returns a reference. There is no watch until the
  // launch hook has run.
  static const std::optional<RunEnd> none;
  return watch_ ? watch_->last_end() : none;
}

std::vector<std::string> ReplayRun::keys_read_first() const {
  return reads_ ? static_cast<const FirstReads&>(*reads_).keys() : std::vector<std::string>{};
}

// Called twice for each frame: by step before the host's frame, and by the late hook within it.
// frame_ is the same in both calls, since step raises it only afterwards.
void ReplayRun::apply(bool in_hooks) {
  platform::core::World& world = host_.world();
  const auto& events = replay_.events;
  // Inputs of one phase of this frame, in the order they came; the other phase's wait.
  for (std::size_t i = next_event_; i < events.size() && events[i].frame == frame_; ++i) {
    const InputEvent& e = events[i];
    if (e.in_hooks != in_hooks) continue;
    switch (e.kind) {
      case InputKind::touch:
        world.queue_touch({0.0f, 0.0f});
        break;
      case InputKind::ui_tap:
        platform::ui::tap(world, {e.x, e.y}, {e.w, e.h});
        break;
      case InputKind::back:
        world.queue_back();
        break;
      case InputKind::ad_close:
        platform::ads::AdClient::of(world).close_shown();
        break;
      case InputKind::ad_click:
        platform::ads::AdClient::of(world).click_shown();
        break;
      case InputKind::press: {
        // Split at the first dot, which check_content has made sure of for parsed replays. When
        // the class, its method or a component in the world is not found, the press does nothing,
        // but on_input still hears of it.
        const auto dot = e.operation.find('.');
        const auto* cls = platform::core::ClassRegistry::instance().find(e.operation.substr(0, dot));
        const auto* method = cls ? cls->find_method(e.operation.substr(dot + 1)) : nullptr;
        auto* c = cls ? world.find_component(*cls) : nullptr;
        if (method && c) world.queue_operation(c->handle(), *method);
        break;
      }
      // Taken by the host at the start of the frame, as they were when the run was played.
      case InputKind::pause:
        host_.queue(host::HostInput::pause);
        break;
      case InputKind::resume:
        host_.queue(host::HostInput::resume);
        break;
    }
    if (on_input) on_input(e);
  }
  // Only the second pass moves the cursor. Inputs of the two phases may be mixed within a frame,
  // so moving it in the first pass would lose those meant for the hooks.
  if (in_hooks)
    while (next_event_ < events.size() && events[next_event_].frame == frame_) ++next_event_;
}

void ReplayRun::step() {
  // A loop, not a single test, so that runs with a count of 0 are passed over as well. It also
  // means a used-up run is left only when the next step begins.
  while (run_ < replay_.frames.size() && run_used_ >= replay_.frames[run_].count) {
    ++run_;
    run_used_ = 0;
  }
  if (run_ >= replay_.frames.size()) return;
  const float dt = replay_.frames[run_].dt;
  ++run_used_;
  // Must come before the frame: a pause or resume queued here is taken by the host as that frame
  // starts.
  apply(false);
  host_.frame(dt);
  ++frame_;
}

Verification verify_replay(std::string_view bytes, std::uint64_t max_frames, host::HostOptions base) {
  Verification v;
  ParseResult parsed = parse_replay(bytes);
  if (parsed.error != ParseError::none) {
    v.verdict = parsed.error == ParseError::foreign ? Verdict::foreign : Verdict::damaged;
    v.message = parsed.message;
    if (parsed.error == ParseError::foreign) v.sim_version = parsed.replay.sim_version;
    return v;
  }
  v.replay = std::move(parsed.replay);
  v.sim_version = v.replay->sim_version;
  // Refers into v, so v.replay must not be replaced while the host and the run below are in use.
  const Replay& r = *v.replay;
  // Checked before a host is built: a few bytes can name billions of frames, so the size of the
  // file does not bound the work.
  if (r.frame_count() > max_frames) {
    v.verdict = Verdict::limit;
    v.message = "the replay has " + std::to_string(r.frame_count()) + " frames, more than the limit of " +
                std::to_string(max_frames);
    return v;
  }
  NullBuffer nothing;
  std::ostream quiet(&nothing);
  // Declared after the stream and its buffer, so it is destroyed before them and can still log
  // while it closes.
  host::Host host(ReplayRun::host_options_for(r, std::move(base)), quiet);
  // Built before launch, since its constructor registers the hook that sets up the starting state.
  ReplayRun run(r, host);
  if (auto e = host.open(); !e.empty()) {
    v.verdict = Verdict::damaged;
    v.message = "cannot compute: " + e;
    return v;
  }
  if (auto e = run.launch(); !e.empty()) {
    v.verdict = Verdict::damaged;
    v.message = "cannot compute: " + e;
    return v;
  }
  while (!run.done()) run.step();
  judge(run, v);
  return v;
}

// Expects v.replay to be set and the run to have been stepped to its end; on a run still going it
// would judge only what has been computed so far.
void judge(const ReplayRun& run, Verification& v) {
  const Replay& r = *v.replay;
  v.frames = run.frames_run();
  v.end = run.last_end();
  v.keys_read = run.keys_read_first();
  // v.end is tested first because the other comparisons read through it. The digest also covers
  // the inputs, so a moved input is a mismatch even when level and score agree.
  const bool claimed = v.end && v.end->outcome == r.claim.outcome && v.end->level == r.claim.level &&
                       v.end->score == r.claim.score &&
                       run_digest(v.end->digest, r.events, static_cast<std::uint64_t>(v.end->frame)) == r.claim.digest;
  // The run must end in the replay's last frame: a file that runs on past its end, or stops
  // before it, is not the record of that run.
  const bool ends_last = v.end && static_cast<std::uint64_t>(v.end->frame) == r.frame_count();
  if (claimed && ends_last) {
    v.verdict = Verdict::match;
  } else {
    v.verdict = Verdict::mismatch;
    // Names the first reason that holds. The last branch may read v.end, as it is reached only
    // when the claim matched.
    v.message = !v.end ? "no run ended in the replay's frames"
                : !claimed
                    ? "the computed run does not end as the replay claims (outcome, level, score or digest)"
                    : "the run ended in frame " + std::to_string(v.end->frame) + ", not in the replay's last frame";
  }
}

}  // namespace replay
