// The verify command and its report.
#include "replay/verify_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "replay/replay_run.h"

namespace replay {
namespace {

const char* verdict_word(Verdict v) {
  switch (v) {
    case Verdict::match:
      return "match";
    case Verdict::mismatch:
      return "mismatch";
    case Verdict::damaged:
      return "damaged";
    case Verdict::foreign:
      return "foreign";
    case Verdict::limit:
      return "limit";
  }
  // Reached only by a value outside the enumerators, which is then reported as damaged.
  return "damaged";
}

const char* outcome_word(Outcome o) { return o == Outcome::finished ? "finished" : "lost"; }

// A message stays on its line.
std::string one_line(std::string s) {
  // Each CR or LF becomes one space, so "a\r\nb" turns into "a", two spaces and "b", and a message
  // can't start a NAME=VALUE line of its own.
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

int verify_main(const VerifyOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string& file = options.file;
  std::ostringstream bytes;
  if (file == "-") {
    // Empty input sets the fail bit on bytes, but nothing more is written to it and str() still
    // gives an empty string to verify.
    bytes << in.rdbuf();
  } else {
    // Cleared so that an older error isn't reported for this open; if the open fails without
    // setting it, EIO stands in.
    errno = 0;
    std::ifstream f(file, std::ios::binary);
    if (!f) {
      err << "tapdrift verify: cannot read " << file << ": " << std::strerror(errno != 0 ? errno : EIO) << '\n';
      return 2;
    }
    bytes << f.rdbuf();
  }
  return print_verification(verify_replay(bytes.str(), options.max_frames), out);
}

int print_verification(const Verification& v, std::ostream& out) {
  out << "status=" << verdict_word(v.verdict) << '\n';
  // The computed lines are printed even when no run ended, with "none" or 0 as their values.
  out << "outcome=" << (v.end ? outcome_word(v.end->outcome) : "none") << '\n';
  out << "level=" << (v.end ? v.end->level : 0) << '\n';
  out << "score=" << (v.end ? v.end->score : 0) << '\n';
  out << "frames=" << v.frames << '\n';
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", v.end ? static_cast<double>(v.end->game_time) : 0.0);
  out << "game_time=" << seconds << '\n';
  out << "claimed_outcome=" << (v.replay ? outcome_word(v.replay->claim.outcome) : "none") << '\n';
  out << "claimed_level=" << (v.replay ? v.replay->claim.level : 0) << '\n';
  out << "claimed_score=" << (v.replay ? v.replay->claim.score : 0) << '\n';
  out << "sim_version=" << v.sim_version << '\n';
  // Unlike the claimed lines, this one is left out when the replay did not parse.
  if (v.replay) out << "seed=" << v.replay->seed << '\n';
  // The game's own keys (never a file's text: a key the game did not read is not listed).
  out << "keys_read=";
  for (std::size_t i = 0; i < v.keys_read.size(); ++i) out << (i ? "," : "") << v.keys_read[i];
  out << '\n';
  if (v.verdict != Verdict::match) out << "message=" << one_line(v.message) << '\n';
  switch (v.verdict) {
    case Verdict::match:
      return 0;
    case Verdict::mismatch:
      return 1;
    // Damaged, foreign and limit share status 2 with an unreadable file; only the status line
    // tells them apart.
    default:
      return 2;
  }
}

}  // namespace replay
