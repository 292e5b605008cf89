// The verification pool and its worker processes.
#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

namespace server {
namespace {

// The most a verifier may print: a few short lines.
constexpr std::size_t k_max_output = 64 * 1024;

// Owns one descriptor; -1 means none. A copy would close the same number twice, so ownership moves
// by std::exchange with -1, as spawn does.
struct Fd {
  int fd = -1;
  ~Fd() { close_now(); }
  void close_now() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

VerifyResult failed(std::string message) {
  VerifyResult r;
  r.kind = VerifyResult::Kind::failed;
  r.message = std::move(message);
  return r;
}

// Any other word, "failed" included, becomes failed. too_slow and busy are not read from a worker:
// run_on and verify set them themselves.
VerifyResult::Kind kind_of_status(const std::string& status) {
  using K = VerifyResult::Kind;
  if (status == "match") return K::match;
  if (status == "mismatch") return K::mismatch;
  if (status == "damaged") return K::damaged;
  if (status == "foreign") return K::foreign;
  if (status == "limit") return K::limit;
  return K::failed;
}

}  // namespace

// Splits each line at its first '=', so "message=a=b" gives message the value "a=b". A line with
// an empty name is skipped too.
std::map<std::string, std::string> parse_fields(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // emplace keeps the first value when a name comes twice.
    out.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return out;
}

// One child process and our ends of its pipes. A pid of -1 means it has been reaped, so it must
// not be waited for or signalled again.
struct Verifier::Worker {
  pid_t pid = -1;
  Fd in, out;  // its standard input (we write) and output (we read)
  int served = 0;
};

Verifier::Verifier(std::vector<std::string> command, VerifyLimits limits)
    : command_(std::move(command)), limits_(limits) {
  // A worker that exits before reading all of its input must not take the server down with
  // SIGPIPE when the rest is written: the write fails with EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
}

// Reaches idle workers only; one that a verify call has taken is not in idle_, so those calls must
// have returned before destruction. Each retire blocks until its worker has exited.
Verifier::~Verifier() {
  std::lock_guard lock(mutex_);
  for (auto& w : idle_) retire(std::move(w), false);
  idle_.clear();
}

int Verifier::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}
int Verifier::running() {
  std::lock_guard lock(mutex_);
  return running_;
}

// Takes a slot under the mutex, computes without it so that other callers can go on, then gives
// the slot and a reusable worker back under the mutex.
VerifyResult Verifier::verify(std::string_view replay) {
  std::unique_ptr<Worker> worker;
  {
    std::unique_lock lock(mutex_);
    if (running_ >= limits_.workers) {
      // With 2 workers and a queue of 16, two submissions run, sixteen wait, and one more is
      // answered busy.
      if (waiting_ >= limits_.queue) {
        VerifyResult r;
        r.kind = VerifyResult::Kind::busy;
        r.message = "the server is busy verifying other runs; try again in a minute";
        return r;
      }
      ++waiting_;
      // The wait releases the mutex. The condition is checked again on waking because a new caller
      // may have taken the slot first.
      free_.wait(lock, [&] { return running_ < limits_.workers; });
      --waiting_;
    }
    ++running_;
    // An idle worker is taken before one is started, so running and idle workers together stay
    // within `limits_.workers`.
    if (!idle_.empty()) {
      worker = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  // A worker that ended while it waited (killed from outside, say) is replaced, not asked.
  if (worker) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 for a live worker and its pid for one that has ended, which
    // this call reaps. Setting pid to -1 keeps retire from waiting for it; the move leaves
    // `worker` null, so a new one is spawned below.
    if (::waitpid(worker->pid, &status, WNOHANG) == worker->pid) {
      worker->pid = -1;
      retire(std::move(worker), false);
    }
  }
  VerifyResult result;
  std::string error;
  if (!worker) worker = spawn(error);
  if (!worker) {
    result = failed(error);
  } else {
    bool healthy = true;
    result = run_on(*worker, replay, healthy);
    ++worker->served;
    // Moving the worker into retire leaves `worker` null, which is what keeps it out of idle_
    // below. One that merely reached its replay count is let go by end of input; an unhealthy one
    // is killed if run_on has not reaped it.
    if (!healthy || worker->served >= limits_.replays_per_worker) retire(std::move(worker), !healthy);
  }
  {
    std::lock_guard lock(mutex_);
    // Returned in the same locked step that frees the slot, so whoever takes the slot next can
    // find this worker.
    if (worker) idle_.push_back(std::move(worker));
    --running_;
  }
  free_.notify_one();
  return result;
}

// Returns null with `error` set when a pipe, /dev/null or fork fails. A failed exec is not seen
// here: the child exits with 127, and run_on meets the end of its output.
std::unique_ptr<Verifier::Worker> Verifier::spawn(std::string& error) {
  std::vector<std::string> args = command_;
  args.insert(args.end(), {"--max-frames", std::to_string(limits_.max_frames), "--cpu-seconds",
                           std::to_string(limits_.cpu_seconds)});
  // Built before the fork, since allocating in the child would not be async-signal-safe. The
  // pointers refer into `args`, which must not change until exec.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* no_environment[] = {nullptr};

  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps these ends out of other programs the server starts; a stray copy of the write
  // end would hide the end of input from the worker. The dup2 copies in the child do not carry the
  // flag.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  Fd in_read{in_pipe[0]}, in_write{in_pipe[1]};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
  Fd null_fd{::open("/dev/null", O_RDWR | O_CLOEXEC)};
  if (null_fd.fd < 0) {
    error = std::string("/dev/null: ") + std::strerror(errno);
    return nullptr;
  }

  // The budget is per replay (the worker moves its own soft limit on before each one); the hard
  // limit bounds the worker's whole life, with a replay's worth to spare for loading the scene.
  const rlim_t cpu = static_cast<rlim_t>(limits_.cpu_seconds);
  // With 10 seconds and 1000 replays this is 10 * 1002 = 10020 seconds.
  const rlim_t cpu_life = cpu * static_cast<rlim_t>(limits_.replays_per_worker + 2);
  const rlim_t memory = static_cast<rlim_t>(limits_.memory_bytes);
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec (the server has other threads).
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(null_fd.fd, 2);
    ::close_range(3, ~0U, 0);  // no sockets or database files of the server
    // The soft limit covers start-up, until the worker sets its own before the first replay.
    const rlimit cpu_limit{cpu + 1, cpu_life};
    ::setrlimit(RLIMIT_CPU, &cpu_limit);
    if (memory > 0) {
      const rlimit memory_limit{memory, memory};
      ::setrlimit(RLIMIT_AS, &memory_limit);
    }
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &none);
    ::setrlimit(RLIMIT_NPROC, &none);
    const rlimit few_files{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &few_files);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), no_environment);
    ::_exit(127);
  }
  auto worker = std::make_unique<Worker>();
  worker->pid = pid;
  // Takes these two ends from their guards. The guards still hold the child's ends and close them
  // on return; were the parent to keep the output's write end, it would never read end of file
  // when the worker dies.
  worker->in.fd = std::exchange(in_write.fd, -1);
  worker->out.fd = std::exchange(out_read.fd, -1);
  ::fcntl(worker->in.fd, F_SETFL, O_NONBLOCK);
  return worker;
}

// Closing its input makes a waiting worker read end of file and leave its loop. The wait then
// reaps it, so no zombie is left.
void Verifier::retire(std::unique_ptr<Worker> worker, bool kill) {
  worker->in.close_now();
  worker->out.close_now();
  if (worker->pid <= 0) return;  // reaped already
  if (kill) ::kill(worker->pid, SIGKILL);
  int status = 0;
  while (::waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Sends the length line and the replay while reading the answer, in one poll loop, so that neither
// side can stall on a full pipe. On an early end it reaps the worker and sets its pid to -1.
VerifyResult Verifier::run_on(Worker& w, std::string_view replay, bool& healthy) {
  using clock = std::chrono::steady_clock;
  const auto deadline =
      clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(limits_.wall_seconds));
  const std::string header = std::to_string(replay.size()) + "\n";
  std::size_t written = 0;
  const std::size_t total = header.size() + replay.size();
  std::string output;
  bool timed_out = false, too_much = false, ended = false, done = false;
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    const bool writing = written < total;
    pollfd fds[2] = {{w.out.fd, POLLIN, 0}, {w.in.fd, POLLOUT, 0}};
    // The input is polled only while bytes remain, since an idle pipe is nearly always writable
    // and would make the loop spin.
    const int n = ::poll(fds, writing ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (n < 0 && errno != EINTR) {
      ended = true;
      break;
    }
    // Nothing was ready or a signal came: go round and check the deadline again.
    if (n <= 0) continue;
    if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // For a 5-byte replay the header is "5\n" and total is 7; once written is 2, parts come from
      // the replay at offset written - 2. The descriptor is non-blocking, so a write may take only
      // some of a part.
      const std::string_view part =
          written < header.size() ? std::string_view(header).substr(written) : replay.substr(written - header.size());
      const ssize_t wr = ::write(w.in.fd, part.data(), part.size());
      if (wr > 0) written += static_cast<std::size_t>(wr);
      // Counting everything as written stops the polling of the input; the output then tells how
      // the worker ended.
      if (wr < 0 && errno != EAGAIN && errno != EINTR) written = total;  // it stopped reading
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      char buf[4096];
      const ssize_t r = ::read(w.out.fd, buf, sizeof buf);
      if (r > 0) {
        output.append(buf, static_cast<std::size_t>(r));
        if (output.size() > k_max_output) {
          too_much = true;
          break;
        }
        // The answer ends with its "done=CODE" line.
        const std::size_t last = output.rfind('\n', output.size() - 2);
        // For "status=match\ndone=0\n" the search starts before the final newline and finds the
        // one at 12, so the last line starts at 13. The final newline is required so that a code
        // cut off midway is not taken.
        done = output.back() == '\n' && output.compare(last == std::string::npos ? 0 : last + 1, 5, "done=") == 0;
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        ended = true;
        break;
      }
    }
  }
  if (!done) healthy = false;
  // Killed first, or the wait below could block on a worker still running.
  if (timed_out || too_much) ::kill(w.pid, SIGKILL);
  if (ended || timed_out || too_much) {
    // Its end, and why: a worker out of its CPU time or killed at the deadline ran too long.
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
    if (timed_out || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))) {
      VerifyResult result;
      result.kind = VerifyResult::Kind::too_slow;
      result.message = "the run took too long to verify";
      return result;
    }
    if (too_much) return failed("the verifier printed too much");
    if (WIFSIGNALED(status)) return failed("the verifier stopped on signal " + std::to_string(WTERMSIG(status)));
    return failed("the verifier ended with status " + std::to_string(WEXITSTATUS(status)) + " before it answered");
  }

  VerifyResult result;
  result.fields = parse_fields(output);
  const auto status_field = result.fields.find("status");
  result.kind = status_field == result.fields.end() ? VerifyResult::Kind::failed : kind_of_status(status_field->second);
  // Stays -1 when no number can be read, which agrees with no status.
  int code = -1;
  const std::string& done_text = result.fields["done"];
  std::from_chars(done_text.data(), done_text.data() + done_text.size(), code);
  result.fields.erase("done");
  // The exit status must agree with what was printed, or neither is believed.
  const bool agrees = (result.kind == VerifyResult::Kind::match && code == 0) ||
                      (result.kind == VerifyResult::Kind::mismatch && code == 1) ||
                      (result.kind != VerifyResult::Kind::match && result.kind != VerifyResult::Kind::mismatch &&
                       result.kind != VerifyResult::Kind::failed && code == 2);
  // A status of failed agrees with no code, so a worker that prints "status=failed" and "done=2"
  // ends here and is retired.
  if (!agrees) {
    healthy = false;  // a worker that answers nonsense is not asked again
    return failed("the verifier answered status " +
                  (status_field == result.fields.end() ? std::string("(none)") : status_field->second) + " with exit " +
                  std::to_string(code));
  }
  const auto message = result.fields.find("message");
  if (message != result.fields.end()) result.message = message->second;
  return result;
}

}  // namespace server
