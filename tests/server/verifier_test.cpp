// The verification pool against a stand-in verifier (stand_in_verify.sh): what each answer
// becomes, that a child's exit status must agree with what it printed, the CPU-time budget and
// the wall-clock deadline that stop a run that would go on forever, and the bound on children.
#include "server/verifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace server;
using Kind = VerifyResult::Kind;

namespace {

Verifier stand_in(VerifyLimits limits = {}) {
  return Verifier({"/bin/sh", std::string(TAPDRIFT_SERVER_TESTS_DIR) + "/stand_in_verify.sh"}, limits);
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
  EXPECT_EQ(r.fields.at("args"), "--max-frames 1234 -");
}

TEST(Verifier, ARunThatWouldGoOnForeverIsStopped) {
  using std::chrono::steady_clock;
  VerifyLimits limits;
  limits.cpu_seconds = 1;
  limits.wall_seconds = 30;
  auto start = steady_clock::now();
  EXPECT_EQ(stand_in(limits).verify("spin\n").kind, Kind::too_slow);  // out of CPU time long before the deadline
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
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

TEST(Verifier, ParsesNameValueLines) {
  const auto f = parse_fields("status=match\r\nmessage=a=b\n=bad\nno equals\nscore=7");
  EXPECT_EQ(f.size(), 3u);
  EXPECT_EQ(f.at("message"), "a=b");
  EXPECT_EQ(f.at("score"), "7");
}

}  // namespace
