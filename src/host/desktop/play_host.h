// `tapdrift play`: the game in a window (src/cli reads its command line into PlayOptions). The world is built by the same headless host the
// simulator uses (data folder, preferences, the launch hooks that install physics, the scene
// "Game"); this host adds the window, the renderer, the sound output and the ad card, and runs the
// frame loop with the measured frame time (clamped as the world clamps it). Each frame the world's
// draw hook ticks the ad client, mirrors the audio sources, draws the scene (and the ad card when
// an ad is up), presents, and routes the clicks and the back key gathered since to the next frame.
//
// Test hooks: --screenshot FILE --after SECONDS saves the frame drawn once SECONDS of frame time
// have passed and quits; --script FILE runs a scenario script of `tapdrift sim` against the window
// (its frames are drawn, at the script's fixed frame time and without the frame cap), where
// `screenshot FILE` saves the frame as it stands and `tap [X Y]` is a click at that point of a
// 450 x 800 screen (scaled to the window), routed as a mouse click is. With both, the screenshot
// is taken SECONDS after the script's end. Under a script the ad client runs as in the simulator
// (its `ads` command, its clock); --ads then takes only fill, delay or off and comes first.
//
// Each run played is kept as a replay in the data folder (DIR/replays: last.tdr and best-LEVEL.tdr,
// at most 1 MiB, the oldest dropped first). --replay FILE shows one instead of playing: frame by
// frame as it happened, its taps ringed, Space pausing, F switching double speed, R starting again;
// its preferences live in memory, so the player's progress and lives are never touched.
//
// Script lines are the window's only content beyond the simulator's, so a script that runs under
// `tapdrift sim` (taps aside: the simulator's reach the game directly) runs here too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/desktop/frame_pacer.h"

namespace platform::app::desktop {

struct PlayOptions {
  // Where the preferences are kept; empty: the user's data folder ($XDG_DATA_HOME/tapdrift),
  // or only in memory for this run when there is none. With a test hook (a script or a
  // screenshot) empty means a fresh temporary folder, as in the simulator.
  std::filesystem::path data_dir;
  // The file of the scene "Game"; empty: data/scenes/Game.json (find_data_directory).
  std::filesystem::path scene_file;
  // Seeds the world's random generator; none: a seed from the clock, so each launch differs
  // (with a test hook: 1, as in the simulator).
  std::optional<std::uint64_t> seed;
  // The --ads text (ads::apply_ad_option): "fill=0.5,delay=2", "off", ...; empty: defaults.
  std::string ads;
  std::string screenshot_file;
  double screenshot_after_seconds = 0.0;
  std::string script_file;
  // A replay to watch instead of playing (time controls: Space, F, R).
  std::string replay_file;
  // A leaderboard server (`tapdrift serve`) for the player's best runs, once they opt in;
  // empty: none, and nothing is sent anywhere.
  std::string leaderboard_url;
  // The autopilot plays: in each frame's hooks it looks at the screen and taps as a person would
  // (the console's `autoplay on`, which the tools register).
  bool autoplay = false;
  // false: no sound device is opened.
  bool sound = true;
  // The window's logical size (screen coordinates), portrait by default.
  int width = 450;
  int height = 800;
  bool visible = true;
  // The frame-rate cap: the refresh rate of the window's monitor unless --max-fps N (0: none).
  int max_fps = k_display_refresh_rate;
};

// Runs the game until the window closes, the game quits, or a test hook is done. Returns 0, 1
// when a script's check failed or a screenshot could not be saved, or 2 when the window, the
// data, the scene or a script cannot be set up. Main thread only; one at a time.
int run_play(const PlayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace platform::app::desktop
