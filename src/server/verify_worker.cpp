// The verifier pool's worker process and its system call filter.
#include "server/verify_worker.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "replay/replay.h"
#include "replay/replay_run.h"
#include "replay/verify_main.h"

namespace server {
namespace {

// A replay's length line is a few digits; a replay itself at most this (the server's body cap is
// far below it).
constexpr std::size_t k_longest_replay = 64u << 20;

bool read_exactly(int fd, char* out, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, out, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    out += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t w = ::write(fd, text.data(), text.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

// The next replay's length, or nothing at the end of the input (or on nonsense).
std::optional<std::size_t> read_length(int fd) {
  std::string line;
  char c = 0;
  while (line.size() < 20) {
    if (!read_exactly(fd, &c, 1)) return std::nullopt;
    if (c == '\n') break;
    line.push_back(c);
  }
  std::size_t n = 0;
  const auto r = std::from_chars(line.data(), line.data() + line.size(), n);
  if (c != '\n' || r.ec != std::errc() || r.ptr != line.data() + line.size() || n > k_longest_replay)
    return std::nullopt;
  return n;
}

// Each replay may use `seconds` of CPU time from now on, and no more.
void budget_cpu(long seconds) {
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  rlimit limit{};
  ::getrlimit(RLIMIT_CPU, &limit);
  const auto now = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1);
  limit.rlim_cur = now + static_cast<rlim_t>(seconds);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_CPU, &limit);
}

// The smallest run there is: a frame with no input. Computing it loads the scene and everything
// a replay touches, once, before the filter shuts the worker in.
std::string warm_up_replay() {
  replay::Replay r;
  r.frames = {{.dt = 1.0f / 60.0f, .count = 1}};
  return replay::encode_binary(r);
}

}  // namespace

std::string install_verify_filter() {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (!ctx) return "seccomp_init failed";
  int rc = 0;
  auto allow = [&](int call) {
    if (rc == 0) rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0);
  };
  auto refuse = [&](int call, int error) {
    if (rc == 0) rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(error), call, 0);
  };
  for (const int call :
       {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(close),
        SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(lseek), SCMP_SYS(getdents64),
        SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2),
        SCMP_SYS(getcwd), SCMP_SYS(fcntl), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
        SCMP_SYS(madvise), SCMP_SYS(brk), SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday),
        SCMP_SYS(getrusage), SCMP_SYS(getrlimit), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getrandom),
        SCMP_SYS(sched_yield), SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction),
        SCMP_SYS(sigaltstack), SCMP_SYS(exit), SCMP_SYS(exit_group),
        // The address sanitizer probes whether memory can be read by writing it into a pipe.
        SCMP_SYS(pipe2)})
    allow(call);
  // Its own CPU limit only (setrlimit is prlimit64 on pid 0).
  if (rc == 0)
    rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                          SCMP_A1(SCMP_CMP_EQ, RLIMIT_CPU));
  if (rc == 0) rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(setrlimit), 1, SCMP_A0(SCMP_CMP_EQ, RLIMIT_CPU));
  // Files open for reading only: any flag that writes, makes or cuts a file answers EACCES.
  constexpr scmp_datum_t k_write_flags[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND, O_TMPFILE & ~O_DIRECTORY};
  scmp_datum_t writing = 0;
  for (const scmp_datum_t flag : k_write_flags) writing |= flag;
  if (rc == 0) rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, writing, 0));
  for (const scmp_datum_t flag : k_write_flags)
    if (rc == 0)
      rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag));
  for (const int call :
       {SCMP_SYS(open), SCMP_SYS(creat), SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(unlink), SCMP_SYS(unlinkat),
        SCMP_SYS(rmdir), SCMP_SYS(rename), SCMP_SYS(renameat), SCMP_SYS(renameat2), SCMP_SYS(fsync),
        SCMP_SYS(fdatasync), SCMP_SYS(ftruncate), SCMP_SYS(truncate), SCMP_SYS(linkat), SCMP_SYS(symlinkat)})
    refuse(call, EACCES);
  refuse(SCMP_SYS(ioctl), ENOTTY);
  if (rc == 0) rc = seccomp_load(ctx);
  seccomp_release(ctx);
  return rc == 0 ? "" : std::string("seccomp: ") + std::strerror(-rc);
}

int verify_worker_main(const std::vector<std::string>& args) {
  std::uint64_t max_frames = replay::k_default_max_frames;
  long cpu_seconds = 10;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string& value = args[i + 1];
    if (args[i] == "--max-frames")
      std::from_chars(value.data(), value.data() + value.size(), max_frames);
    else if (args[i] == "--cpu-seconds")
      std::from_chars(value.data(), value.data() + value.size(), cpu_seconds);
  }
  // The host's data folder exists only for the warm-up: afterwards the preference store cannot
  // make it again, and keeps in memory (a replay's preferences live in memory anyway), so the
  // worker leaves nothing behind however it ends.
  // Named after the server, whose tests look for what its workers left.
  std::string folder = "/tmp/tapdrift-verify-" + std::to_string(::getppid()) + "-XXXXXX";
  if (!::mkdtemp(folder.data())) return 2;
  host::HostOptions base;
  base.data_dir = folder;
  const replay::Verification warm = replay::verify_replay(warm_up_replay(), max_frames, base);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (warm.verdict == replay::Verdict::damaged) {
    write_all(1, "status=failed\nmessage=" + warm.message + "\ndone=2\n");
    return 2;
  }
  if (const std::string e = install_verify_filter(); !e.empty()) {
    write_all(1, "status=failed\nmessage=" + e + "\ndone=2\n");
    return 2;
  }
  std::string replay_bytes;
  while (const auto length = read_length(0)) {
    replay_bytes.resize(*length);
    if (!read_exactly(0, replay_bytes.data(), *length)) break;
    budget_cpu(cpu_seconds);
    std::ostringstream out;
    const int code = replay::print_verification(replay::verify_replay(replay_bytes, max_frames, base), out);
    out << "done=" << code << '\n';
    if (!write_all(1, out.str())) break;
  }
  // Past the sanitizers' exit-time checks, which would need more than the filter lets through.
  ::_exit(0);
}

}  // namespace server
