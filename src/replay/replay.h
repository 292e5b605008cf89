// A replay: everything needed to compute one run of the game again, and nothing more. The game
// is deterministic (the same seed, preferences, frame times and inputs give the same run on every
// host), so a run is kept as the application's start (the seed, the preferences as they stood,
// the ad network's settings), the frame times in order and the inputs each frame received, with
// the outcome the recording host saw. A replay begins at the application's start because a run
// depends on what the process carried into it across scene loads (the lives refill clock, the ads
// already loaded, the clock itself).
//
// Two forms hold the same content: the compact binary one (files, links) and a text one (reading,
// editing by hand). parse_replay reads either. docs/replay.md describes both byte by byte.
//
// A replay names the simulation version it was recorded with (k_sim_version). Bump that constant
// whenever a change makes the same inputs compute a different run, and record the golden replays
// again (tests/replays/record.sh): a replay of another version is refused, never replayed wrongly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

// The layout of the file itself.
inline constexpr std::uint32_t k_format_version = 1;
// The game's simulation: bumped on purpose whenever the same inputs would compute another run.
inline constexpr std::uint32_t k_sim_version = 2;

// What a host handed the game between two frames (or, with `in_hooks`, while the frame hooks ran,
// as the autopilot does): one kind a record.
enum class InputKind : std::uint8_t {
  touch = 0,     // a touch began that no user interface took (the game sees only that one began)
  ui_tap = 1,    // a touch the user interface was asked about first, at (x, y) on a screen of w x h
  back = 2,      // the back key went down
  ad_close = 3,  // the player closed the ad on screen
  ad_click = 4,  // the player tapped the ad on screen
  press = 5,     // an operation pressed by name (the simulator's `press Class.Operation`)
  pause = 6,     // the run was put on hold (the page hidden, the window losing focus, ...)
  resume = 7,    // the player took the run up again
};
inline constexpr int k_input_kinds = 8;

struct InputEvent {
  // The number of frames run before it: 0 is before the first frame.
  std::uint32_t frame = 0;
  InputKind kind = InputKind::touch;
  bool in_hooks = false;
  float x = 0, y = 0, w = 0, h = 0;  // ui_tap only: pixels, y down
  std::string operation{};           // press only: "Class.Operation"
};

// A run of frames with the same frame time.
struct FrameRun {
  float dt = 0;  // seconds, unscaled, as the host handed it in
  std::uint32_t count = 0;
};

// The built-in ad network as the application started it.
struct AdNetwork {
  bool offline = false;
  double fill = 1.0;
  double load_delay_seconds = 1.0;
  std::uint32_t seed = 1;
  double interstitial_seconds = 5.0;
  double rewarded_seconds = 15.0;
};

enum class Outcome : std::uint8_t { lost = 0, finished = 1 };

struct Claim {
  Outcome outcome = Outcome::lost;
  std::int32_t level = 0;  // the level the run played
  std::int32_t score = 0;  // the score saved at its end
  // FNV-1a of where the ball stood and the game time when the run ended, and of the inputs the
  // run was handed until then (run_digest): a replay whose inputs were moved or changed does not
  // carry the claim of the run it was made from, even where a moved tap changes nothing else (a
  // tap in a frame with no physics step steers the same as one in the next frame).
  std::uint32_t digest = 0;
};

struct Replay {
  std::uint32_t format_version = k_format_version;
  std::uint32_t sim_version = k_sim_version;
  std::uint64_t seed = 1;
  // The preferences that existed at the start, by key (keys never written are absent).
  std::vector<std::pair<std::string, std::int32_t>> prefs;
  AdNetwork ads;
  std::vector<FrameRun> frames;
  // In the order they happened.
  std::vector<InputEvent> events;
  Claim claim;

  // Frames in all runs (saturating, so a hostile file cannot wrap it).
  std::uint64_t frame_count() const;
};

// Why bytes are not a replay that can be computed.
enum class ParseError : std::uint8_t {
  none,
  damaged,  // not a replay, cut short, or its checksum does not match its content
  foreign,  // a replay of another format or simulation version
};

struct ParseResult {
  ParseError error = ParseError::none;
  std::string message;  // what is wrong, for a person
  Replay replay;        // valid when error is none; for foreign only its two versions
};

// The compact form: "TDRP", the format version, then the content, then a CRC-32 of all before it.
std::string encode_binary(const Replay& r);
// The text form: one line per item, ending in the CRC-32 of the binary form of the same content.
std::string encode_text(const Replay& r);
// Reads either form (binary when it starts with "TDRP", text when with "tapdrift-replay").
// Never throws and never allocates more than a small multiple of the input's size.
[[nodiscard]] ParseResult parse_replay(std::string_view bytes);

// What a run is computed from, in one form whatever the file's bytes: the simulation version, the
// seed, the starting values of the preferences in `read` (the keys the run read before writing
// them; a key absent at the start is written as absent), the frame times as runs of equal bits
// (neighbouring runs of one value joined, empty runs gone) and the inputs, each frame's inputs
// between frames before those of its hooks (the order in which a frame hands them in). The
// format version, the ad network's settings, preferences never read and the claim are not part
// of it. Two files that compute the same run from the same inputs give the same bytes.
std::string canonical_run(const Replay& r, const std::vector<std::string>& read);

// base64url without padding (RFC 4648 section 5), for the address of a page.
std::string to_base64url(std::string_view bytes);
// Empty when `text` is not base64url.
[[nodiscard]] std::optional<std::string> from_base64url(std::string_view text);

// Claim::digest for a run that ended in frame `end_frame` (from 1) with `end_state` (the digest of
// its end, RunEnd::digest), handed the inputs of `events` that came before that frame.
std::uint32_t run_digest(std::uint32_t end_state, const std::vector<InputEvent>& events, std::uint64_t end_frame);

// CRC-32 (IEEE 802.3, as zlib computes it).
std::uint32_t crc32(std::string_view bytes);

}  // namespace replay
