// Two applications side by side in one process: each golden replay is computed in two headless
// hosts whose frames take turns (a frame of the first, a frame of the second, ...), beside a copy
// of itself and beside another replay, and every run still ends as it claims. Whatever one
// application kept for the whole process (a registry field, the lives clock, the ad client)
// would be changed by the other between two of its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "replay/replay.h"
#include "replay/replay_run.h"

namespace {

// One application computing one replay.
class Side {
 public:
  Side(const std::filesystem::path& file) : name_(file.filename().string()) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replay::ParseResult parsed = replay::parse_replay(bytes);
    EXPECT_EQ(parsed.error, replay::ParseError::none) << name_ << ": " << parsed.message;
    v_.replay = std::move(parsed.replay);
    host_ = std::make_unique<host::Host>(replay::ReplayRun::host_options_for(*v_.replay), log_);
    run_ = std::make_unique<replay::ReplayRun>(*v_.replay, *host_);
    EXPECT_EQ(host_->open(), "") << name_;
  }

  std::string launch() { return run_->launch(); }
  bool done() const { return run_->done(); }
  void step() { run_->step(); }
  const replay::Verification& judged() {
    replay::judge(*run_, v_);
    return v_;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::ostringstream log_;
  replay::Verification v_;
  std::unique_ptr<host::Host> host_;
  std::unique_ptr<replay::ReplayRun> run_;
};

std::vector<std::filesystem::path> golden_replays() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(TAPDRIFT_TESTS_DIR "/replays"))
    if (e.path().extension() == ".tdr") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SideBySide, GoldenReplaysMatchInTwoHostsWhoseFramesTakeTurns) {
  const auto files = golden_replays();
  ASSERT_GE(files.size(), 2u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Beside itself (both hosts change the same things in the same frames) and beside the next.
    for (const std::size_t j : {i, (i + 1) % files.size()}) {
      Side a(files[i]), b(files[j]);
      SCOPED_TRACE(a.name() + " beside " + b.name());
      // The second launch comes after the first: it must leave the first application as it was.
      ASSERT_EQ(a.launch(), "");
      ASSERT_EQ(b.launch(), "");
      while (!a.done() || !b.done()) {
        if (!a.done()) a.step();
        if (!b.done()) b.step();
      }
      for (Side* side : {&a, &b}) {
        const replay::Verification& v = side->judged();
        EXPECT_EQ(v.verdict, replay::Verdict::match) << side->name() << ": " << v.message;
      }
    }
  }
}

}  // namespace
