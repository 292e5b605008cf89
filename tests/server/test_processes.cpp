// Test processes: the recorder, the server and a PostgreSQL cluster.
#include "test_processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts the programs the server's tests need as child processes and turns the way they end into a
// number. Processes begin in spawn, which returns without waiting, and wait_for collects them;
// run_command joins the two for commands that finish by themselves. ServeProcess keeps the pid
// instead and learns its port from what the server prints. PgCluster goes through run_command for
// initdb and pg_ctl, and keeps a port and a started flag rather than a pid, since pg_ctl leaves
// the server running behind it.
extern char** environ;

namespace server_test {
namespace {

const char* k_pg_bin = "/usr/lib/postgresql/15/bin";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// argv behind `runuser -u nobody --` when running as root.
std::vector<std::string> as_unprivileged(std::vector<std::string> argv) {
  if (::geteuid() != 0) return argv;
  std::vector<std::string> out = {"runuser", "-u", "nobody", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// An empty file name leaves that stream shared with the tests; a named file is emptied first.
// Returns -1 when the program could not be started.
pid_t spawn(const std::vector<std::string>& argv, const std::string& stdout_file, const std::string& stderr_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdout_file.empty())
    posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!stderr_file.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawnp wants writable strings, so argv is copied; the pointers in args stay valid
  // because copy is not changed afterwards.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// An exit status comes back as it is, a death by signal as 128 plus its number, as shells do:
// SIGTERM (15) gives 143.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TempDir::TempDir(const std::string& name) {
  // mkdtemp fills in the X's in place, so afterwards pattern holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / ("tapdrift_" + name + "_XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}
TempDir::~TempDir() {
  // With an error code, remove_all reports a failed deletion there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

int run_command(const std::vector<std::string>& argv, const std::string& stdout_file, const std::string& stderr_file) {
  const pid_t pid = spawn(argv, stdout_file, stderr_file);
  return pid < 0 ? -1 : wait_for(pid);
}

std::string tapdrift_exe() { return TAPDRIFT_EXE; }

// Binding to port 0 lets the kernel choose; getsockname then writes the chosen port into a, in
// network byte order.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string record_replay(const std::filesystem::path& dir, std::uint64_t seed, const std::string& script_body) {
  // Seed and script hash name the files, so different recordings can share one folder.
  const auto name = "seed" + std::to_string(seed) + "_" + std::to_string(std::hash<std::string>{}(script_body));
  const auto file = dir / (name + ".tdrp");
  const auto script = dir / (name + ".sim");
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before the simulator reads it.
  std::ofstream(script) << "record " << file.string() << '\n' << script_body;
  const int status = run_command({tapdrift_exe(), "sim", "--seed", std::to_string(seed), "--data-dir",
                                  (dir / (name + "_data")).string(), script.string()},
                                 (dir / (name + ".out")).string());
  if (status != 0) throw std::runtime_error("tapdrift sim failed recording " + script.string());
  return read_file(file);
}

ServeProcess::ServeProcess(const std::vector<std::string>& args, const std::filesystem::path& log_file,
                           const std::string& host) {
  const auto out_file = log_file.string() + ".out";
  const std::string listening = "listening on http://" + host + ':';
  std::vector<std::string> argv = {tapdrift_exe(), "serve", "--listen", host + ":0"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = spawn(argv, out_file, log_file.string());
  if (pid_ < 0) throw std::runtime_error("cannot start tapdrift serve");
  // Looks up to 600 times, 50 ms apart, so about 30 seconds. The port is taken only once its line
  // has ended: a half-written 8080 could otherwise read as 80.
  for (int i = 0; i < 600 && port_ == 0; ++i) {
    const std::string out = read_file(out_file);
    const auto at = out.find(listening);
    if (at != std::string::npos && out.find('\n', at) != std::string::npos)
      port_ = std::stoi(out.substr(at + listening.size()));
    else if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
      throw std::runtime_error("tapdrift serve exited: " + read_file(log_file));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (port_ == 0) throw std::runtime_error("tapdrift serve did not start listening");
}
ServeProcess::~ServeProcess() { stop(); }
int ServeProcess::stop() {
  // pid_ is -1 after the first stop, so the destructor does not signal a number that may by then
  // belong to another process.
  if (pid_ < 0) return 0;
  ::kill(pid_, SIGTERM);
  const int status = wait_for(pid_);
  pid_ = -1;
  return status;
}

bool PgCluster::available() { return std::filesystem::exists(std::string(k_pg_bin) + "/initdb"); }

PgCluster::PgCluster() : dir_("pg") {
  // mkdtemp makes the folder accessible to its owner alone, so it must change hands before initdb
  // runs as nobody.
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::chown(dir_.path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
      throw std::runtime_error("cannot hand the cluster's folder to nobody");
  }
  const std::string data = (dir_.path / "data").string();
  if (run_command(as_unprivileged({std::string(k_pg_bin) + "/initdb", "-D", data, "-U", "tapdrift", "--auth=trust",
                                   "-E", "UTF8", "--no-sync"}),
                  "/dev/null") != 0)
    throw std::runtime_error("initdb failed");
  // Chosen once and kept, so url() stays the same across stop and start.
  port_ = free_port();
  start();
}
void PgCluster::start() {
  // The Unix socket goes into the cluster's own folder, and fsync is off because the data need not
  // outlive the test.
  const std::string options = "-p " + std::to_string(port_) + " -k " + dir_.path.string() +
                              " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=60";
  // With -w, pg_ctl returns once the server is ready, so callers can connect straight away.
  if (run_command(as_unprivileged({std::string(k_pg_bin) + "/pg_ctl", "-D", (dir_.path / "data").string(), "-l",
                                   (dir_.path / "log").string(), "-o", options, "-w", "start"}),
                  "/dev/null") != 0)
    throw std::runtime_error("pg_ctl start failed: " + read_file(dir_.path / "log"));
  started_ = true;
}
void PgCluster::stop() {
  // Immediate mode skips the shutdown checkpoint, so the next start goes through crash recovery.
  if (started_)
    run_command(as_unprivileged({std::string(k_pg_bin) + "/pg_ctl", "-D", (dir_.path / "data").string(), "-m",
                                 "immediate", "-w", "stop"}),
                "/dev/null");
  started_ = false;
}
// The body runs before dir_ is destroyed, so the server is stopped before its folder is deleted.
PgCluster::~PgCluster() { stop(); }
std::string PgCluster::url() const { return "postgresql://tapdrift@127.0.0.1:" + std::to_string(port_) + "/postgres"; }

}  // namespace server_test
