// The verify command line and its report.
#include "replay/verify_main.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
  return "damaged";
}

const char* outcome_word(Outcome o) { return o == Outcome::finished ? "finished" : "lost"; }

// A message stays on its line.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

int verify_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  std::uint64_t max_frames = k_default_max_frames;
  std::string file;
  bool have_file = false;
  std::string usage = "usage: tapdrift verify [--max-frames N] FILE|-\n";
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i], value;
    if (word.rfind("--max-frames", 0) == 0) {
      if (word.size() > 12 && word[12] == '=') {
        value = word.substr(13);
      } else if (word.size() == 12 && i + 1 < args.size()) {
        value = args[++i];
      } else {
        err << "tapdrift verify: --max-frames needs a whole number\n" << usage;
        return 2;
      }
      char* end = nullptr;
      errno = 0;
      max_frames = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || value[0] == '-' || *end != '\0' || errno != 0) {
        err << "tapdrift verify: --max-frames needs a whole number, not \"" << value << "\"\n" << usage;
        return 2;
      }
    } else if (word.size() > 1 && word[0] == '-') {
      err << "tapdrift verify: unknown option " << word << '\n' << usage;
      return 2;
    } else if (have_file) {
      err << "tapdrift verify: only one replay may be given\n" << usage;
      return 2;
    } else {
      file = word;
      have_file = true;
    }
  }
  if (!have_file) {
    err << "tapdrift verify: which replay? (a file, or - for standard input)\n" << usage;
    return 2;
  }
  std::ostringstream bytes;
  if (file == "-") {
    bytes << in.rdbuf();
  } else {
    std::ifstream f(file, std::ios::binary);
    if (!f) {
      err << "tapdrift verify: cannot read " << file << '\n';
      return 2;
    }
    bytes << f.rdbuf();
  }
  return print_verification(verify_replay(bytes.str(), max_frames), out);
}

int print_verification(const Verification& v, std::ostream& out) {
  out << "status=" << verdict_word(v.verdict) << '\n';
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
    default:
      return 2;
  }
}

}  // namespace replay
