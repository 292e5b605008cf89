// What the server benches share to drive `tapdrift` as a separate process: starting it with its
// output in files, reading a file back whole, and a throwaway PostgreSQL for servers to share.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench_server {

// `argv[0]` started directly (no shell, no PATH search) with standard output and error in the
// files named; -1 when it could not be started. With `own_session` it leads a session of its own:
// Linux shares the CPU of a busy machine between sessions (autogroup), so each server started so
// gets its own share, as on a machine of its own, rather than splitting the bench's.
inline pid_t spawn(std::vector<std::string> argv, const std::string& out, const std::string& err,
                   bool own_session = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// `argv` run to its end, its output in `log`: whether it exited 0.
inline bool run(const std::vector<std::string>& argv, const std::string& log) {
  const pid_t pid = spawn(argv, log, log);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A PostgreSQL cluster (Debian's postgresql 15) made in `dir` and listening on a free loopback
// port until destroyed; as the user "nobody" when the bench runs as root, which PostgreSQL
// refuses. `url` is empty when it could not start (`dir`/pg.log says why).
class ThrowawayPostgresql {
 public:
  explicit ThrowawayPostgresql(const std::filesystem::path& dir)
      : base_(dir / "pg"), data_((base_ / "data").string()), log_((dir / "pg.log").string()) {
    const std::string bin = "/usr/lib/postgresql/15/bin/";
    std::filesystem::create_directories(base_);
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (!nobody || ::chown(base_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 || ::chmod(dir.c_str(), 0711) != 0)
        return;
    }
    if (!run(
            as_unprivileged({bin + "initdb", "-D", data_, "-U", "tapdrift", "--auth=trust", "-E", "UTF8", "--no-sync"}),
            log_))
      return;
    const std::string port = std::to_string(free_port());
    // Room for many servers' pools; otherwise PostgreSQL as Debian ships it.
    if (!run(as_unprivileged(
                 {bin + "pg_ctl", "-D", data_, "-l", (base_ / "server.log").string(), "-w", "-o",
                  "-p " + port + " -k " + base_.string() + " -c listen_addresses=127.0.0.1 -c max_connections=200",
                  "start"}),
             log_))
      return;
    started_ = true;
    url = "postgresql://tapdrift@127.0.0.1:" + port + "/postgres";
  }
  ~ThrowawayPostgresql() {
    if (started_)
      run(as_unprivileged({"/usr/lib/postgresql/15/bin/pg_ctl", "-D", data_, "-m", "fast", "-w", "stop"}), log_);
  }
  // CPU seconds the cluster's processes have used, those that exited included (a session's
  // process exits when its connection closes): read before and after, it is what the database cost.
  double cpu_seconds() const {
    std::istringstream pid_file(slurp(std::filesystem::path(data_) / "postmaster.pid"));
    long pid = 0;
    pid_file >> pid;
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto end_of_name = stat.rfind(')');
    if (pid <= 0 || end_of_name == std::string::npos) return 0;
    // After the name: state, then fields 4 to 17; utime, stime, cutime and cstime are 14 to 17.
    std::istringstream fields(stat.substr(end_of_name + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 17 && fields >> field; ++n)
      if (n >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  ThrowawayPostgresql(const ThrowawayPostgresql&) = delete;
  ThrowawayPostgresql& operator=(const ThrowawayPostgresql&) = delete;

  std::string url;

 private:
  static std::vector<std::string> as_unprivileged(std::vector<std::string> argv) {
    if (::geteuid() == 0) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
    return argv;
  }
  static int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    ::close(fd);
    return bound ? ntohs(a.sin_port) : 0;
  }

  std::filesystem::path base_;
  std::string data_, log_;
  bool started_ = false;
};

}  // namespace bench_server
