// What the server's tests start as separate processes: `tapdrift sim` recording a replay,
// `tapdrift serve` on a free port, and a throwaway PostgreSQL cluster (Debian's postgresql 15,
// made with initdb in a temporary folder, as the unprivileged user "nobody" when the tests run
// as root, since PostgreSQL refuses to run as root).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace server_test {

// A folder under the test temp dir, empty, removed at destruction.
struct TempDir {
  explicit TempDir(const std::string& name);
  ~TempDir();
  std::filesystem::path path;
};

// Runs argv[0] (searched in PATH) and waits; its exit status, or -1 if it could not start.
int run_command(const std::vector<std::string>& argv, const std::string& stdout_file = "",
                const std::string& stderr_file = "");

// Records a replay: `tapdrift sim --seed SEED --data-dir DIR` of `script_body` behind
// `record FILE`. The file's bytes.
std::string record_replay(const std::filesystem::path& dir, std::uint64_t seed, const std::string& script_body);

// `tapdrift serve --listen HOST:0 ARGS`, stopped (SIGTERM, then waited for) at destruction.
class ServeProcess {
 public:
  ServeProcess(const std::vector<std::string>& args, const std::filesystem::path& log_file,
               const std::string& host = "127.0.0.1");
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // SIGTERM and wait; the exit status.
  int stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A PostgreSQL server on a free loopback port for the length of a test.
class PgCluster {
 public:
  // True when Debian's postgresql 15 binaries are installed.
  static bool available();
  PgCluster();
  ~PgCluster();
  // postgresql://tapdrift@127.0.0.1:PORT/postgres
  std::string url() const;
  // Stops the server at once (as a crash would), and starts it again on the same port.
  void stop();
  void start();

 private:
  TempDir dir_;
  int port_ = 0;
  bool started_ = false;
};

// The tapdrift executable under test.
std::string tapdrift_exe();
int free_port();

}  // namespace server_test
