// The verification pool against a stand-in worker (stand_in_verify.sh): what each answer
// becomes, that a worker's exit status must agree with what it printed, the CPU-time budget and
// the wall-clock deadline that stop a run that would go on forever, the bound on workers, workers
// kept from replay to replay and replaced when they end, and what a worker is given. Then the
// real worker: the golden replays one after another in one process, the system call filter, and
// nothing left behind by a worker killed at its limit.
#include "server/verifier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "replay/replay.h"
#include "server/verify_worker.h"

using namespace server;
using Kind = VerifyResult::Kind;

namespace {

Verifier stand_in(VerifyLimits limits = {}) {
  return Verifier({"/bin/bash", std::string(TAPDRIFT_SERVER_TESTS_DIR) + "/stand_in_verify.sh"}, limits);
}

TEST(Verifier, AnswersBecomeKindsOnlyWhenTheExitStatusAgrees) {
  struct Case {
    const char* input;
    Kind kind;
  };
  const Case cases[] = {
      {"print 0 status=match outcome=finished score=49", Kind::match},
      {"print 1 status=mismatch outcome=lost", Kind::mismatch},
      {"print 2 status=damaged message=checksum", Kind::damaged},
      {"print 2 status=foreign message=version", Kind::foreign},
      {"print 2 status=limit", Kind::limit},
      {"print 0 status=mismatch", Kind::failed},   // says mismatch, exits as a match
      {"print 1 status=match", Kind::failed},      // says match, exits as a mismatch
      {"print 0 outcome=finished", Kind::failed},  // no status at all
      {"print 2 status=surprise", Kind::failed},
      {"nonsense", Kind::failed},  // exits 3
      {"die", Kind::failed},       // no answer at all
  };
  Verifier v = stand_in();
  for (const Case& c : cases) {
    const VerifyResult r = v.verify(std::string(c.input) + "\n");
    EXPECT_EQ(r.kind, c.kind) << c.input;
  }
  const VerifyResult match = v.verify("print 0 status=match outcome=finished score=49\n");
  EXPECT_EQ(match.fields.at("score"), "49");
  EXPECT_EQ(v.verify("print 2 status=damaged message=checksum\n").message, "checksum");
}

TEST(Verifier, PassesTheFrameLimitAndReadsTheReplayFromStandardInput) {
  VerifyLimits limits;
  limits.max_frames = 1234;
  // A body larger than a pipe's buffer is written while the child runs.
  const VerifyResult r = stand_in(limits).verify("args\n" + std::string(300000, 'x'));
  EXPECT_EQ(r.kind, Kind::match);
  EXPECT_EQ(r.fields.at("args"), "--max-frames 1234 --cpu-seconds 10");
}

TEST(Verifier, ARunThatWouldGoOnForeverIsStopped) {
  using std::chrono::steady_clock;
  VerifyLimits limits;
  limits.cpu_seconds = 1;
  limits.wall_seconds = 30;
  auto start = steady_clock::now();
  EXPECT_EQ(stand_in(limits).verify("spin\n").kind, Kind::too_slow);  // out of CPU time long before the deadline
  // Well before the deadline, on a machine so loaded that one CPU second takes ten.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(25));
  limits.wall_seconds = 1;
  start = steady_clock::now();
  EXPECT_EQ(stand_in(limits).verify("sleep\n").kind, Kind::too_slow);  // idle, so only the deadline stops it
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Verifier, AtMostWorkersRunAndAFullQueueAnswersBusy) {
  VerifyLimits limits;
  limits.workers = 1;
  limits.queue = 1;
  limits.wall_seconds = 1.5;
  Verifier v = stand_in(limits);
  auto first = std::async(std::launch::async, [&] { return v.verify("sleep\n"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto second = std::async(std::launch::async, [&] { return v.verify("print 0 status=match\n"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // One child runs, one submission waits: a third is turned away at once.
  EXPECT_EQ(v.verify("print 0 status=match\n").kind, Kind::busy);
  EXPECT_EQ(first.get().kind, Kind::too_slow);
  EXPECT_EQ(second.get().kind, Kind::match);  // it ran once the first was stopped
}

// One worker verifies replay after replay; one that ends, or answers nonsense, is replaced, and
// one that has served its count is retired for a fresh one.
TEST(Verifier, WorkersAreKeptAndReplacedWhenTheyEnd) {
  VerifyLimits limits;
  limits.workers = 1;
  limits.replays_per_worker = 3;
  Verifier v = stand_in(limits);
  const std::string first = v.verify("self\n").fields.at("pid");
  EXPECT_EQ(v.verify("self\n").fields.at("pid"), first);
  EXPECT_EQ(v.verify("print 0 status=match\n").kind, Kind::match);  // its third: retired
  const std::string second = v.verify("self\n").fields.at("pid");
  EXPECT_NE(second, first);
  EXPECT_EQ(v.verify("die\n").kind, Kind::failed);
  const std::string third = v.verify("self\n").fields.at("pid");
  EXPECT_NE(third, second);
  EXPECT_EQ(v.verify("print 0 status=mismatch\n").kind, Kind::failed);  // nonsense
  const std::string fourth = v.verify("self\n").fields.at("pid");
  EXPECT_NE(fourth, third);
  // Killed while it waits for the next replay: that replay goes to a fresh worker.
  ::kill(std::stoi(fourth), SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const VerifyResult after_kill = v.verify("self\n");
  ASSERT_EQ(after_kill.kind, Kind::match) << after_kill.message;
  EXPECT_NE(after_kill.fields.at("pid"), fourth);
}

// A worker inherits nothing of the server's environment (a database password, say), may write no
// file and gains no privileges.
TEST(Verifier, AWorkerStartsWithNothingOfTheServers) {
  ::setenv("TAPDRIFT_TEST_SECRET", "hunter2", 1);
  const VerifyResult r = stand_in().verify("self\n");
  ::unsetenv("TAPDRIFT_TEST_SECRET");
  ASSERT_EQ(r.kind, Kind::match) << r.message;
  EXPECT_EQ(r.fields.at("secret"), "unset");
  EXPECT_EQ(r.fields.at("home"), "unset");
  EXPECT_EQ(r.fields.at("file_size"), "0");
  EXPECT_EQ(r.fields.at("no_new_privs"), "1");
}

std::string golden(const char* name) {
  std::ifstream in(std::string(TAPDRIFT_SERVER_TESTS_DIR) + "/../replays/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The worker's folders are named after the server that started it.
int folders_left_by_this_process() {
  int n = 0;
  const std::string prefix = "tapdrift-verify-" + std::to_string(::getpid()) + "-";
  for (const auto& entry : std::filesystem::directory_iterator("/tmp"))
    n += entry.path().filename().string().rfind(prefix, 0) == 0;
  return n;
}

// The real worker, filter and all: the golden replays computed one after another by one process
// give what each gives alone, a replay past its CPU budget ends the worker, and no worker leaves a
// folder behind.
TEST(Verifier, TheRealWorkerVerifiesReplayAfterReplay) {
  VerifyLimits limits;
  limits.workers = 1;
  limits.memory_bytes = 0;  // the sanitizer builds reserve terabytes
  limits.cpu_seconds = 1;
  limits.max_frames = 1'000'000'000;
  {
    Verifier v({TAPDRIFT_EXE, "verify-worker"}, limits);
    std::string pid;
    for (const char* name : {"level1.tdr", "loss.tdr", "characters.tdr", "loss.tdr", "level400.tdr"}) {
      const VerifyResult r = v.verify(golden(name));
      EXPECT_EQ(r.kind, Kind::match) << name << ": " << r.message;
      EXPECT_FALSE(r.fields.at("keys_read").empty()) << name;
    }
    EXPECT_EQ(v.verify("not a replay").kind, Kind::damaged);
    replay::Replay endless = replay::parse_replay(golden("loss.tdr")).replay;
    endless.frames = {{.dt = 1.0f / 60, .count = 900'000'000u}};
    endless.events.clear();
    EXPECT_EQ(v.verify(replay::encode_binary(endless)).kind, Kind::too_slow);
    EXPECT_EQ(v.verify(golden("loss.tdr")).kind, Kind::match);  // a fresh worker
  }
  EXPECT_EQ(folders_left_by_this_process(), 0);
}

// Inside the filter: files open for reading only, and a call verification never makes (a socket)
// ends the process.
TEST(Verifier, TheFilterLetsThroughOnlyWhatVerificationNeeds) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!install_verify_filter().empty()) ::_exit(10);
    if (::open("/proc/self/status", O_RDONLY) < 0) ::_exit(11);
    if (::open("/tmp/tapdrift-filter-test", O_WRONLY | O_CREAT, 0600) >= 0 || errno != EACCES) ::_exit(12);
    ::socket(AF_INET, SOCK_STREAM, 0);
    ::_exit(13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSYS);
}

TEST(Verifier, ParsesNameValueLines) {
  const auto f = parse_fields("status=match\r\nmessage=a=b\n=bad\nno equals\nscore=7");
  EXPECT_EQ(f.size(), 3u);
  EXPECT_EQ(f.at("message"), "a=b");
  EXPECT_EQ(f.at("score"), "7");
}

}  // namespace
