// The browser host: the game on the page's canvas. As on the desktop, the world is built by the
// headless host (preferences, the scene physics, the scene "Game"); this host adds the canvas and
// its WebGL 2 renderer, the browser's OpenAL for sound, the ad card, and keeps the preferences in
// the page's localStorage. The browser owns the loop: each animation frame hands the touches and
// keys gathered since to the host and runs one host frame with the measured frame time, whose
// draw hook mirrors the audio sources and draws the scene (and the ad card when an ad is up). A
// run on hold (the page hidden, frozen or turned sideways, the picture lost) runs no world frame:
// the page draws it as it stands under PAUSED, with the sound held, until the player goes on; the
// back key still asks the game's own "Leave the game?".
//
// The page learns how the game is doing through three calls on its Module object, when it
// defines them: tapdriftStarted() once the first frame is drawn, tapdriftFailed(text) when the
// game cannot start, tapdriftEnded() when the game quits. For tests, the exported function
// tapdrift_read(NAME) reads a NAME of the simulator's console (docs/sim.md) in the running world:
// `frame`, `pref:KEY`, `Class.field`, ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::app::web {

struct WebOptions {
  // Seeds the world's random generator; none: a seed from the clock, so each visit differs.
  std::optional<std::uint64_t> seed;
  // The --ads text (ads::apply_ad_option): "fill=0.5,delay=2", "off", ...; empty: defaults.
  std::string ads;
  // false: no sound at all.
  bool sound = true;
  // The canvas the game draws on.
  std::string canvas = "#canvas";
};

// Reads the page's arguments (the shell turns "?seed=3&ads=off&mute" into "--seed 3 --ads off
// --mute"). Returns an empty string, or what is wrong.
std::string parse_web_arguments(const std::vector<std::string>& args, WebOptions& out);

// Reads the arguments, sets up the game and hands its frame to the browser; returns at once.
// Returns an empty string, or why the game cannot run (then nothing runs, and the page's
// tapdriftFailed says why). Once per page.
std::string start_web_play(const std::vector<std::string>& args);

}  // namespace platform::app::web
