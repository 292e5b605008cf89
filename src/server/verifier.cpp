// The verification pool and its child processes.
#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace server {
namespace {

// The most a verifier may print: a few short lines.
constexpr std::size_t k_max_output = 64 * 1024;

// Owns one descriptor and closes it on every return path. close_now may be called repeatedly,
// since it leaves -1 behind. Don't copy an Fd: both copies would close the same number.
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

// Covers only what a child may report about itself; too_slow and busy are decided on the server's
// side, so a child printing those words counts as failed.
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

// Splits at the first '=', so a=b=c gives a the value b=c, and a= gives an empty value. When a
// name repeats, the first line wins. A last line without a newline still counts.
std::map<std::string, std::string> parse_fields(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    out.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return out;
}

Verifier::Verifier(std::vector<std::string> command, VerifyLimits limits)
    : command_(std::move(command)), limits_(limits) {
  // A child that exits before reading all of its input must not take the server down with
  // SIGPIPE when the rest is written: the write fails with EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
}

// Admits the caller under the lock, runs the child without it, then gives the slot back. With 2
// workers and a queue of 16, 18 callers can be inside at once and the next is told busy.
VerifyResult Verifier::verify(std::string_view replay) {
  {
    std::unique_lock lock(mutex_);
    if (running_ >= limits_.workers) {
      if (waiting_ >= limits_.queue) {
        VerifyResult r;
        r.kind = VerifyResult::Kind::busy;
        r.message = "the server is busy verifying other runs; try again in a minute";
        return r;
      }
      ++waiting_;
      // The condition is tested again after each wake-up, because a new caller may take the freed
      // slot before the woken one gets the lock.
      free_.wait(lock, [&] { return running_ < limits_.workers; });
      --waiting_;
    }
    ++running_;
  }
  VerifyResult result = run_child(replay);
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  free_.notify_one();
  return result;
}

// Starts the child, feeds it the replay while collecting its output, reaps it, and turns exit
// status and printed fields into a result. One deadline spans both the transfer and the wait for
// the exit.
VerifyResult Verifier::run_child(std::string_view replay) {
  std::vector<std::string> args = command_;
  args.push_back("--max-frames");
  args.push_back(std::to_string(limits_.max_frames));
  args.push_back("-");
  std::vector<char*> argv;
  // These pointers refer into args, which must stay unchanged until exec. The list is built before
  // the fork because allocating memory in the child is not async-signal-safe.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps a child forked by another thread at the same moment from holding these
  // ends open, which would delay end of file. The dup2 copies in the child don't carry the flag.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return failed(std::string("pipe: ") + std::strerror(errno));
  Fd in_read{in_pipe[0]}, in_write{in_pipe[1]};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return failed(std::string("pipe: ") + std::strerror(errno));
  Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
  Fd null_fd{::open("/dev/null", O_RDWR | O_CLOEXEC)};
  if (null_fd.fd < 0) return failed(std::string("/dev/null: ") + std::strerror(errno));

  const rlim_t cpu = static_cast<rlim_t>(limits_.cpu_seconds);
  const rlim_t memory = static_cast<rlim_t>(limits_.memory_bytes);
  const pid_t pid = ::fork();
  if (pid < 0) return failed(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec (the server has other threads).
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(null_fd.fd, 2);
    ::close_range(3, ~0U, 0);              // no sockets or database files of the server
    const rlimit cpu_limit{cpu, cpu + 1};  // SIGXCPU at the budget, SIGKILL a second later
    ::setrlimit(RLIMIT_CPU, &cpu_limit);
    if (memory > 0) {
      const rlimit memory_limit{memory, memory};
      ::setrlimit(RLIMIT_AS, &memory_limit);
    }
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The parent drops the child's ends: with its own copy of out_write open it would never read end
  // of file, and with in_read open a write to a dead child would not fail.
  in_read.close_now();
  out_write.close_now();
  null_fd.close_now();
  ::fcntl(in_write.fd, F_SETFL, O_NONBLOCK);

  using clock = std::chrono::steady_clock;
  const auto deadline =
      clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(limits_.wall_seconds));
  std::string output;
  std::size_t written = 0;
  bool timed_out = false, too_much = false;
  if (replay.empty()) in_write.close_now();
  while (out_read.fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    // The input entry is polled only while in_write is open. Each wait lasts at most a second.
    pollfd fds[2] = {{out_read.fd, POLLIN, 0}, {in_write.fd, POLLOUT, 0}};
    const int n = ::poll(fds, in_write.fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (in_write.fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // The write may take only part of the replay, so written marks where to go on. Being
      // non-blocking, it can't stall the loop while the child is itself waiting for its output to
      // be read.
      const ssize_t w = ::write(in_write.fd, replay.data() + written, replay.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if (w < 0 && errno != EAGAIN && errno != EINTR) in_write.close_now();  // it stopped reading
      // Closing the pipe is what tells the child that the replay is complete.
      if (written == replay.size()) in_write.close_now();
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      char buf[4096];
      const ssize_t r = ::read(out_read.fd, buf, sizeof buf);
      if (r > 0) {
        output.append(buf, static_cast<std::size_t>(r));
        // Checked after appending, so output holds at most 65536 + 4096 = 69632 bytes.
        if (output.size() > k_max_output) {
          too_much = true;
          break;
        }
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        out_read.close_now();
      }
    }
  }
  // The child has not been reaped yet, so its pid cannot have passed to another process.
  if (timed_out || too_much) ::kill(pid, SIGKILL);
  // A child that closed its output may still be running: the deadline holds until it exits.
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    // timed_out also keeps the kill from being repeated while the loop waits for the child to be
    // reaped.
    if (done == 0 && clock::now() >= deadline && !timed_out) {
      timed_out = true;
      ::kill(pid, SIGKILL);
    }
    if (done == 0) ::usleep(2000);
  }

  VerifyResult result;
  if (timed_out || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))) {
    result.kind = VerifyResult::Kind::too_slow;
    result.message = "the run took too long to verify";
    return result;
  }
  if (too_much) return failed("the verifier printed too much");
  if (!WIFEXITED(status)) return failed("the verifier stopped on signal " + std::to_string(WTERMSIG(status)));
  result.fields = parse_fields(output);
  const auto status_field = result.fields.find("status");
  result.kind = status_field == result.fields.end() ? VerifyResult::Kind::failed : kind_of_status(status_field->second);
  const int code = WEXITSTATUS(status);
  // The exit status must agree with what was printed, or neither is believed.
  const bool agrees = (result.kind == VerifyResult::Kind::match && code == 0) ||
                      (result.kind == VerifyResult::Kind::mismatch && code == 1) ||
                      (result.kind != VerifyResult::Kind::match && result.kind != VerifyResult::Kind::mismatch &&
                       result.kind != VerifyResult::Kind::failed && code == 2);
  // A failed exec ends here: exit 127 with nothing printed gives status (none). Kind failed agrees
  // with no exit code, so an unknown status word is reported here as well.
  if (!agrees)
    return failed("the verifier answered status " +
                  (status_field == result.fields.end() ? std::string("(none)") : status_field->second) + " with exit " +
                  std::to_string(code));
  const auto message = result.fields.find("message");
  if (message != result.fields.end()) result.message = message->second;
  return result;
}

}  // namespace server
