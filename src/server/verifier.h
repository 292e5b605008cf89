// Recomputes submitted replays: each one in a child process of the server's own executable
// (`tapdrift verify --max-frames N -`, the replay on its standard input, a fixed argument list and
// no shell), because the game keeps process-wide state and two runs cannot be computed at once in
// one process. A hostile replay cannot tie the server up: at most `workers` children run at once
// and at most `queue` submissions wait for one; each child has a CPU-time budget (RLIMIT_CPU), an
// address-space cap (RLIMIT_AS), a frame limit it enforces itself, and a wall-clock deadline after
// which it is killed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct VerifyLimits {
  int workers = 2;                        // children at once
  int queue = 16;                         // submissions waiting for a free child, beyond which: busy
  std::int64_t max_frames = 216000;       // an hour of play at 60 frames a second
  int cpu_seconds = 10;                   // CPU time a child may use
  std::uint64_t memory_bytes = 1u << 30;  // its address space; 0: no cap (sanitizer builds reserve terabytes)
  double wall_seconds = 20;               // then it is killed, whatever it is doing
};

struct VerifyResult {
  enum class Kind {
    match,     // recomputed, and the file's claim agrees
    mismatch,  // recomputed, and the claim does not agree
    damaged,   // not a replay, or cut short, or its checksum fails
    foreign,   // another format or simulation version
    limit,     // longer than the frame limit
    too_slow,  // out of CPU time or past the deadline
    busy,      // every child busy and the queue full
    failed,    // the verifier could not run or answered nonsense
  };
  Kind kind = Kind::failed;
  std::map<std::string, std::string> fields;  // the verifier's NAME=VALUE lines
  std::string message;                        // for a person, when not a match
};

class Verifier {
 public:
  // `command` is the program and its first arguments, e.g. {"/proc/self/exe", "verify"}; the
  // frame limit and "-" are appended.
  Verifier(std::vector<std::string> command, VerifyLimits limits);

  // Blocks until a child is free (or answers busy at once when the queue is full), then
  // recomputes `replay`. Safe to call from many threads.
  VerifyResult verify(std::string_view replay);

  const VerifyLimits& limits() const { return limits_; }

 private:
  VerifyResult run_child(std::string_view replay);

  std::vector<std::string> command_;
  VerifyLimits limits_;
  std::mutex mutex_;
  std::condition_variable free_;
  int running_ = 0;
  int waiting_ = 0;
};

// The NAME=VALUE lines of a verifier's output; lines without '=' are skipped.
std::map<std::string, std::string> parse_fields(std::string_view text);

}  // namespace server
