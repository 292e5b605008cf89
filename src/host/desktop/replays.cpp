// Recording and viewing replays for the window and the page.
#include "host/desktop/replays.h"

#include <deque>
#include <memory>
#include <string>

#include "host/host.h"
#include "replay/recorder.h"
#include "replay/replay.h"
#include "replay/replay_run.h"

namespace replay {
namespace {

// A run's recorded frames end in the frame its result came, while the result is still coming in
// (the level's card fades in for 0.6 s): the viewer runs on for this long with no input, so that
// it ends on the result as the player saw it, and stops before anything else comes (the ad
// after a loss, a second on; the menu after a finished level, four).
constexpr float k_result_seconds = 0.8f;

class Viewer final : public platform::app::ReplayViewer {
 public:
  Viewer(Replay r, host::Host& host) : replay_(std::move(r)), host_(host), run_(replay_, host) {
    run_.on_input = [this](const InputEvent& e) {
      if (e.kind != InputKind::touch && e.kind != InputKind::ui_tap) return;
      if (taps_.size() >= 16) taps_.pop_front();
      taps_.push_back({e.x, e.y, e.kind == InputKind::ui_tap ? e.w : 0.0f, e.h});
    };
  }
  std::string launch() override {
    taps_.clear();
    result_seconds_ = 0.0f;
    return run_.launch();
  }
  bool done() const override { return run_.done() && result_seconds_ >= k_result_seconds; }
  void step() override {
    if (!run_.done()) {
      if (const float dt = run_.next_dt(); dt > 0.0f) last_dt_ = dt;
      run_.step();
      return;
    }
    host_.frame(last_dt_);
    result_seconds_ += last_dt_;
  }
  std::uint64_t frames_run() const override { return run_.frames_run(); }
  std::uint64_t total_frames() const override { return run_.total_frames(); }
  int take_taps(Tap* out, int max) override {
    int n = 0;
    for (; n < max && !taps_.empty(); ++n) {
      out[n] = taps_.front();
      taps_.pop_front();
    }
    return n;
  }
  std::string computed_end() const override {
    const auto& end = run_.last_end();
    if (!end) return "";
    return std::string(end->outcome == Outcome::finished ? "finished " : "lost ") + std::to_string(end->level) + ' ' +
           std::to_string(end->score) + ' ' + std::to_string(end->frame);
  }
  std::string caption() const override {
    return "level " + std::to_string(replay_.claim.level) + ", score " + std::to_string(replay_.claim.score) +
           (replay_.claim.outcome == Outcome::finished ? ", finished" : ", lost");
  }

 private:
  Replay replay_;
  host::Host& host_;
  ReplayRun run_;
  float last_dt_ = 1.0f / 60.0f, result_seconds_ = 0.0f;
  std::deque<Tap> taps_;
};

}  // namespace
}  // namespace replay

namespace platform::app {

std::shared_ptr<void> record_runs(host::Host& host, std::function<void(const RecordedRun&)> kept) {
  return std::make_shared<replay::Recorder>(host, [kept = std::move(kept)](const replay::Replay& r) {
    kept({.bytes = replay::encode_binary(r),
          .level = r.claim.level,
          .score = r.claim.score,
          .finished = r.claim.outcome == replay::Outcome::finished});
  });
}

std::unique_ptr<ReplayViewer> view_replay(std::string_view bytes, host::Host& host, std::string& error) {
  replay::ParseResult parsed = replay::parse_replay(bytes);
  if (parsed.error != replay::ParseError::none) {
    error = parsed.message;
    return nullptr;
  }
  return std::make_unique<replay::Viewer>(std::move(parsed.replay), host);
}

std::uint64_t replay_seed(std::string_view bytes) {
  replay::ParseResult parsed = replay::parse_replay(bytes);
  return parsed.error == replay::ParseError::none ? parsed.replay.seed : 0;
}

std::string replay_link_text(std::string_view bytes) { return replay::to_base64url(bytes); }

bool replay_from_link_text(std::string_view text, std::string& bytes) {
  auto decoded = replay::from_base64url(text);
  if (!decoded) return false;
  bytes = std::move(*decoded);
  return true;
}

}  // namespace platform::app
