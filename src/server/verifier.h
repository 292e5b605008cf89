// Recomputes submitted replays in long-lived worker processes of the server's own executable
// (`tapdrift verify-worker`, server/verify_worker.h: a fixed argument list, no shell), each
// verifying replay after replay with the scene it loaded once, one at a time (its CPU budget is
// the process's), each in a world of its own that holds all of the game's state, so nothing of
// one replay reaches the next. A hostile
// replay cannot tie the server up: at most `workers` workers run at once and at most `queue`
// submissions wait for one. Each worker starts with an empty environment, no new privileges
// (PR_SET_NO_NEW_PRIVS), a CPU-time budget per replay (RLIMIT_CPU, which the worker lowers to its
// use so far plus the budget before each replay), an address-space cap (RLIMIT_AS), no file
// writes (RLIMIT_FSIZE 0), no child processes (RLIMIT_NPROC 0) and a seccomp filter it installs
// once its scene is loaded; past the wall-clock deadline it is killed. A worker that dies or is
// killed is replaced at the next replay; one that has verified `replays_per_worker` replays is
// retired.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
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
  int replays_per_worker = 1000;          // then a fresh worker takes over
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
  // `command` is the worker program and its first arguments, e.g. {"/proc/self/exe",
  // "verify-worker"}; "--max-frames N --cpu-seconds N" are appended.
  Verifier(std::vector<std::string> command, VerifyLimits limits);
  // Ends every worker (each one's standard input closes, and it exits).
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // Blocks until a child is free (or answers busy at once when the queue is full), then
  // recomputes `replay`. Safe to call from many threads.
  VerifyResult verify(std::string_view replay);

  const VerifyLimits& limits() const { return limits_; }
  // Submissions waiting for a free child now, and those being computed.
  int waiting();
  int running();

 private:
  struct Worker;
  std::unique_ptr<Worker> spawn(std::string& error);
  // Ends the worker: killed at once, or (`kill` false) asked to stop by closing its input.
  static void retire(std::unique_ptr<Worker> worker, bool kill);
  // Verifies `replay` on `worker`; `healthy` is false when the worker must not be used again.
  VerifyResult run_on(Worker& worker, std::string_view replay, bool& healthy);

  std::vector<std::string> command_;
  VerifyLimits limits_;
  std::mutex mutex_;
  std::condition_variable free_;
  int running_ = 0;
  int waiting_ = 0;
  std::vector<std::unique_ptr<Worker>> idle_;  // under mutex_
};

// The NAME=VALUE lines of a verifier's output; lines without '=' are skipped.
std::map<std::string, std::string> parse_fields(std::string_view text);

}  // namespace server
