// `tapdrift verify [--max-frames N] FILE|-`: computes a replay again, headless, and says whether
// the run it records ends as it claims. It prints NAME=VALUE lines:
//
//   status=match|mismatch|damaged|foreign|limit
//   outcome=finished|lost|none   level=N  score=N  frames=N  game_time=SECONDS   (computed)
//   claimed_outcome=finished|lost|none  claimed_level=N  claimed_score=N         (from the file)
//   sim_version=N                (the file's, 0 when it has none)
//   seed=N                       (the file's, when it could be read)
//   keys_read=KEY,KEY            (the preferences the run read before writing them)
//   message=TEXT                 (why, when the status is not match)
//
// and exits 0 for a match, 1 for a mismatch, 2 for a damaged or foreign file or one over the
// frame limit (--max-frames, default k_default_max_frames), and for a file that cannot be read.
// src/cli reads the command line (a bad one: 2 as well).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace replay {

// Four hours of frames at 60 frames a second.
inline constexpr std::uint64_t k_default_max_frames = 4ull * 3600 * 60;

struct VerifyOptions {
  std::uint64_t max_frames = k_default_max_frames;
  std::string file = "-";  // "-": standard input
};

int verify_main(const VerifyOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

struct Verification;
// The NAME=VALUE lines above for `v`; the exit status they go with.
int print_verification(const Verification& v, std::ostream& out);

}  // namespace replay
