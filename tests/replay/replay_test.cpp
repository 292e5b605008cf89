// Replays: both forms read back what was written, damage and other versions are refused, and a
// tampered run is never verified as a match.
#include "replay/replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "platform/app/replay_shelf.h"
#include "platform/sim/sim_script.h"
#include "replay/replay_run.h"

namespace {

using replay::InputKind;
using replay::Outcome;
using replay::ParseError;
using replay::Replay;
using replay::Verdict;

// The sample the format tests start from. They change it by position (`events[0]` is the button
// press, `events[3]` the tap with a screen size, `frames[1]` the odd frame time), so reordering it
// changes what they test.
Replay every_kind_of_content() {
  Replay r;
  r.seed = 123456789012345ull;
  // A negative value and the largest 32-bit signed one, to show that neither form loses sign or
  // range.
  r.prefs = {{"LifeCounter", 19}, {"bestrec", -5}, {"cur_lvl_txt", 2147483647}};
  r.ads = {.offline = true,
           .fill = 0.25,
           .load_delay_seconds = 2.5,
           .seed = 4000000000u,
           .interstitial_seconds = 5,
           .rewarded_seconds = 15};
  // Frames are stored as runs of equal frame time with a count: 300 + 2 + 7 makes 309 frames,
  // numbered 0 to 308.
  r.frames = {{1.0f / 60.0f, 300}, {0.0208333f, 2}, {1.0f / 60.0f, 7}};
  // Events are in frame order, and two may share a frame, as both touches on frame 3 do. The last
  // one sits on frame 308, the last frame there is.
  r.events = {{.frame = 0, .kind = InputKind::press, .operation = "Menu_Ui.StartGame"},
              {.frame = 3, .kind = InputKind::touch},
              {.frame = 3, .kind = InputKind::touch},
              {.frame = 40, .kind = InputKind::ui_tap, .in_hooks = true, .x = 225.5f, .y = 0.1f, .w = 450, .h = 800},
              {.frame = 41, .kind = InputKind::back},
              {.frame = 200, .kind = InputKind::ad_close},
              {.frame = 308, .kind = InputKind::ad_click}};
  r.claim = {.outcome = Outcome::finished, .level = 20, .score = 280, .digest = 0xdeadbeef};
  return r;
}

// Replays are compared by encoding the parsed one to binary again, so a field lost or rounded on
// the way through the text form shows up as different bytes.
TEST(ReplayFormat, BothFormsReadBackExactlyWhatWasWritten) {
  const Replay r = every_kind_of_content();
  const std::string binary = replay::encode_binary(r);
  for (const std::string& bytes : {binary, replay::encode_text(r)}) {
    const replay::ParseResult p = replay::parse_replay(bytes);
    ASSERT_EQ(p.error, ParseError::none) << p.message;
    // The binary form holds every field, float bits included: equal bytes, equal content.
    EXPECT_EQ(replay::encode_binary(p.replay), binary);
    EXPECT_EQ(p.replay.frame_count(), 309u);
  }
}

TEST(ReplayFormat, Base64urlRoundTripsEveryLengthAndRefusesOtherAlphabets) {
  std::string bytes;
  // Lengths 0 to 7 cover each remainder of division by three, the size of a base64 group,
  // including the empty input.
  for (int n = 0; n < 8; ++n) {
    const std::string text = replay::to_base64url(bytes);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(replay::from_base64url(text), bytes);
    // Starts at 0xff and steps down by 37, so the early bytes have their top bit set and would
    // expose a mistake with signed chars.
    bytes.push_back(static_cast<char>(0xff - n * 37));
  }
  // The lone "A" uses a valid letter but carries only six bits, too few for one byte.
  for (const char* bad : {"ab+c", "ab/c", "abc=", "a b", "A"}) EXPECT_FALSE(replay::from_base64url(bad)) << bad;
}

// Covers each byte of the file, the version fields included: a flipped version must read as
// damage, not as a foreign version. The cuts run from the empty string to one byte short of the
// whole.
TEST(ReplayFormat, EveryFlippedByteAndEveryCutIsDamage) {
  const std::string good = replay::encode_binary(every_kind_of_content());
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (int bit : {0x01, 0x80}) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ bit);
      EXPECT_EQ(replay::parse_replay(bad).error, ParseError::damaged) << "byte " << i;
    }
    EXPECT_EQ(replay::parse_replay(good.substr(0, i)).error, ParseError::damaged) << "cut at " << i;
  }
  std::string text = replay::encode_text(every_kind_of_content());
  // The edited line keeps its length and stays well formed, with a believable score one higher, so
  // reading the fields alone would not reveal the change.
  text.replace(text.find("claim finished 20 280"), 21, "claim finished 20 281");
  EXPECT_EQ(replay::parse_replay(text).error, ParseError::damaged);
}

TEST(ReplayFormat, AnotherVersionIsForeignAndSaysWhichVersions) {
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one list.
  for (auto change : {+[](Replay& r) { r.sim_version += 1; }, +[](Replay& r) { r.format_version = 9; }}) {
    Replay r = every_kind_of_content();
    change(r);
    // The changed version is encoded along with everything else, so the file itself is intact.
    // That is what separates `foreign` from `damaged` here.
    for (const std::string& bytes : {replay::encode_binary(r), replay::encode_text(r)}) {
      const replay::ParseResult p = replay::parse_replay(bytes);
      EXPECT_EQ(p.error, ParseError::foreign);
      EXPECT_NE(p.message.find("version"), std::string::npos) << p.message;
    }
  }
}

TEST(ReplayFormat, ContentNoHostCouldRecordIsDamage) {
  // The encoders write these replays as they are given, so the refusal has to come from the
  // parser's checks on content. Frame 309 is one past the last frame, and moving `events[1]` to
  // frame 50 puts it ahead of an event on frame 3.
  const std::vector<std::pair<const char*, std::function<void(Replay&)>>> cases = {
      {"input after the last frame", [](Replay& r) { r.events.back().frame = 309; }},
      {"inputs out of order", [](Replay& r) { r.events[1].frame = 50; }},
      {"a negative frame time", [](Replay& r) { r.frames[1].dt = -0.01f; }},
      {"a frame time that is no number", [](Replay& r) { r.frames[1].dt = std::nanf(""); }},
      {"a tap on no screen", [](Replay& r) { r.events[3].w = 0; }},
      {"an operation with no class", [](Replay& r) { r.events[0].operation = "StartGame"; }},
  };
  for (const auto& [what, change] : cases) {
    Replay r = every_kind_of_content();
    change(r);
    EXPECT_EQ(replay::parse_replay(replay::encode_binary(r)).error, ParseError::damaged) << what;
    EXPECT_EQ(replay::parse_replay(replay::encode_text(r)).error, ParseError::damaged) << what;
  }
}

// A short lost run with steering taps and a button press, recorded by the simulator.
class ReplayVerify : public ::testing::Test {
 protected:
  // Simulates the run once for the whole suite, and the tests share its bytes. The process id in
  // the folder name keeps test processes running at the same time out of each other's files.
  static void SetUpTestSuite() {
    const auto dir = std::filesystem::temp_directory_path() / ("tapdrift-replay-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "run.tdr";
    const std::string script = "record " + file.string() +
                               "\nlaunch\nseconds 1\npress Menu_Ui.StartGame\nframes 40\ntap\nframes 25\ntap\n"
                               "frames 25\ntap\nuntil Player.enabled == false within 3000\n";
    std::ostringstream out, err;
    ASSERT_EQ(platform::sim::run_script({}, script, out, err), 0) << err.str();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Held by pointer from here until TearDownTestSuite deletes it; the file is no longer needed
    // once the bytes are in memory.
    recorded_ = new std::string(bytes.str());
    std::filesystem::remove_all(dir);
  }
  static void TearDownTestSuite() { delete recorded_; }
  // Parses afresh on each call, so a test can change its copy without affecting the next one.
  static Replay parsed() { return replay::parse_replay(*recorded_).replay; }
  static std::string* recorded_;
};
std::string* ReplayVerify::recorded_ = nullptr;

TEST_F(ReplayVerify, TheRecordedRunMatchesAndEveryTamperingIsCaught) {
  // The second argument is the most frames the caller will accept, set here well above the length
  // of the run.
  const replay::Verification v = replay::verify_replay(*recorded_, 100000);
  ASSERT_EQ(v.verdict, Verdict::match) << v.message;
  ASSERT_TRUE(v.end);
  EXPECT_EQ(v.end->outcome, Outcome::lost);
  EXPECT_EQ(v.frames, parsed().frame_count());

  // Counts touches from zero and returns the event itself, to be changed in place. `n--` is
  // reached only for touches, so the button press does not use up a count: n = 1 is the second
  // tap.
  auto nth_touch = [](Replay& r, int n) -> replay::InputEvent& {
    for (auto& e : r.events)
      if (e.kind == InputKind::touch && n-- == 0) return e;
    throw std::runtime_error("too few touches");
  };
  // Each change gives a replay that is still well formed, so parsing cannot refuse it and only
  // running it again can. The erased index 2 is the second tap, since the button press comes
  // first.
  const std::vector<std::pair<const char*, std::function<void(Replay&)>>> tampered = {
      {"a tap a frame later", [&](Replay& r) { nth_touch(r, 1).frame += 1; }},
      {"a tap a frame earlier", [&](Replay& r) { nth_touch(r, 2).frame -= 1; }},
      {"a tap left out", [&](Replay& r) { r.events.erase(r.events.begin() + 2); }},
      {"the score raised", [](Replay& r) { r.claim.score += 1; }},
      {"another level", [](Replay& r) { r.claim.level = 2; }},
      {"a loss claimed as a finish", [](Replay& r) { r.claim.outcome = Outcome::finished; }},
      {"the last frame cut", [](Replay& r) { r.frames.back().count -= 1; }},
      {"a frame more", [](Replay& r) { r.frames.back().count += 1; }},
      {"one frame longer",
       [](Replay& r) {
         const float dt = r.frames[0].dt;
         // Keeps the number of frames the same, 100 + 1 + (count - 101), and lengthens only frame
         // 100 by a quarter. The old count is read before the assignment replaces the frames, and
         // the run must be longer than 101 frames for the last part to be valid.
         r.frames = {{dt, 100}, {dt * 1.25f, 1}, {dt, static_cast<std::uint32_t>(r.frame_count() - 101)}};
       }},
      {"another seed", [](Replay& r) { r.seed += 1; }},
  };
  for (const auto& [what, change] : tampered) {
    Replay r = parsed();
    change(r);
    // Encoded again after the change, so the verdict must be `mismatch`; `damaged` would mean that
    // the run was never compared.
    const replay::Verification t = replay::verify_replay(replay::encode_binary(r), 100000);
    EXPECT_EQ(t.verdict, Verdict::mismatch) << what << ": " << t.message;
  }
}

// Three refusals that need no simulation: damaged bytes, another simulator version and too many
// frames.
TEST_F(ReplayVerify, DamageForeignVersionsAndTheFrameLimitAreRefusedBeforeRunning) {
  std::string flipped = *recorded_;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  EXPECT_EQ(replay::verify_replay(flipped, 100000).verdict, Verdict::damaged);

  Replay other = parsed();
  other.sim_version = replay::k_sim_version + 1;
  const replay::Verification f = replay::verify_replay(replay::encode_binary(other), 100000);
  EXPECT_EQ(f.verdict, Verdict::foreign);
  // The verification reports the version found in the replay, not the one this build runs.
  EXPECT_EQ(f.sim_version, replay::k_sim_version + 1);
  // No end state means that nothing was simulated.
  EXPECT_FALSE(f.end);

  // One frame fewer than the run needs is already too low a limit.
  EXPECT_EQ(replay::verify_replay(*recorded_, parsed().frame_count() - 1).verdict, Verdict::limit);
  // Billions of frames are refused by their count, not by running them.
  Replay huge = parsed();
  // Each count fits in 32 bits but the two together, 8000000000, do not.
  huge.frames.push_back({1.0f / 60.0f, 4000000000u});
  huge.frames.push_back({1.0f / 60.0f, 4000000000u});
  const replay::Verification l = replay::verify_replay(replay::encode_binary(huge), 1000000);
  EXPECT_EQ(l.verdict, Verdict::limit);
  EXPECT_EQ(l.frames, 0u);
}

// Naming the file before `launch` is what lets the recorder see the run from its first frame;
// `record off` and the later `record` only switch it. A first `record` after the launch has missed
// the start and is an error.
TEST(ReplayRecord, ARecorderSwitchedOffAndOnAgainStillRecordsFromTheLaunchAndALateOneIsRefused) {
  const auto dir = std::filesystem::temp_directory_path() / ("tapdrift-record-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "run.txt").string();
  std::ostringstream out, err;
  // What happens while it is off (the press that starts the run) is still part of the run.
  const std::string script = "record " + file + "\nrecord off\nlaunch\nseconds 1\npress Menu_Ui.StartGame\n" +
                             "frames 20\nrecord " + file + "\nuntil Player.enabled == false within 3000\n";
  ASSERT_EQ(platform::sim::run_script({}, script, out, err), 0) << err.str();
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // rfind with position 0 looks only at the very start, so this asks whether the text begins with
  // that header.
  EXPECT_EQ(bytes.str().rfind("tapdrift-replay format=1", 0), 0u) << "a .txt file gets the text form";
  const replay::Verification v = replay::verify_replay(bytes.str(), 100000);
  EXPECT_EQ(v.verdict, Verdict::match) << v.message;

  std::ostringstream out2, err2;
  EXPECT_EQ(platform::sim::run_script({}, "launch\nrecord " + file + "\n", out2, err2), platform::sim::k_sim_bad);
  EXPECT_NE(err2.str().find("before `launch`"), std::string::npos) << err2.str();
  std::filesystem::remove_all(dir);
}

// The shelf over a map, as the page's storage would hold it.
class MapArea final : public platform::app::ReplayShelf::Area {
 public:
  // A missing name gives nullopt, which keeps it apart from a blob that is stored but empty.
  std::optional<std::string> read(const std::string& n) override {
    auto it = blobs.find(n);
    return it == blobs.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // The comma stores the blob, replacing one of the same name, and then returns true: this area
  // never fails a write.
  bool write(const std::string& n, const std::string& b) override { return blobs[n] = b, true; }
  void remove(const std::string& n) override { blobs.erase(n); }
  std::map<std::string, std::string> blobs;
};

// Each blob is 200 bytes of one letter, so the letter tells which run a slot holds.
TEST(ReplayShelf, KeepsTheLastAndEachLevelsBestAndDropsTheOldestPastItsSize) {
  MapArea area;
  platform::app::ReplayShelf shelf(area, 900);
  auto run = [](int level, int score, bool finished, char fill) {
    return platform::app::RecordedRun{
        .bytes = std::string(200, fill), .level = level, .score = score, .finished = finished};
  };
  shelf.keep(run(1, 30, false, 'a'));
  shelf.keep(run(1, 10, true, 'b'));   // a finish beats a higher-scoring loss
  shelf.keep(run(1, 50, false, 'c'));  // a loss never beats a finish
  EXPECT_EQ(area.blobs["best-1"], std::string(200, 'b'));
  EXPECT_EQ(area.blobs["last"], std::string(200, 'c'));
  // Each of these runs is stored twice, as `last` and as its level's best. After level 3 there are
  // four blobs, 800 bytes; level 4 brings a fifth and 1000 bytes, over the limit of 900.
  shelf.keep(run(2, 5, true, 'd'));
  shelf.keep(run(3, 5, true, 'e'));
  shelf.keep(run(4, 5, true, 'f'));
  // 900 bytes hold four replays: the oldest (level 1's best) went first.
  EXPECT_FALSE(area.blobs.count("best-1"));
  for (const char* kept : {"last", "best-2", "best-3", "best-4"}) EXPECT_TRUE(area.blobs.count(kept)) << kept;
  std::size_t total = 0;
  for (const auto& e : shelf.entries()) total += e.bytes;
  EXPECT_LE(total, 900u);
  // Entries are listed from oldest to newest, so the best run just stored comes last.
  EXPECT_EQ(shelf.entries().back().name, "best-4");
}

TEST(ReplayShelf, TheWriterKeepsRunsInOrderOffTheCallersThreadAndAllOfThemByItsEnd) {
  // The writer owns its area: this one only passes the calls on to a map the test keeps.
  struct Forward final : platform::app::ReplayShelf::Area {
    // Holds a reference, so the map must outlive the writer; the test declares it outside the
    // writer's block for that reason.
    explicit Forward(MapArea& m) : to(m) {}
    std::optional<std::string> read(const std::string& n) override { return to.read(n); }
    bool write(const std::string& n, const std::string& b) override { return to.write(n, b); }
    void remove(const std::string& n) override { to.remove(n); }
    MapArea& to;
  };
  MapArea blobs;
  {
    // The block ends the writer's life before the map is read. Its destructor has to finish the
    // waiting runs, and the limit of 1 MiB is far above what they need, so none is dropped for
    // size.
    platform::app::ShelfWriter writer(std::make_unique<Forward>(blobs), 1 << 20);
    // Scores rise from 1 to 50, so each run in turn becomes both the last and the best.
    for (int score = 1; score <= 50; ++score)
      writer.keep({.bytes = std::string(10, static_cast<char>('a' + score % 26)), .level = 3, .score = score});
  }
  // The last handed in is the last, and the best is the highest score: none was lost or reordered.
  EXPECT_EQ(blobs.blobs["last"], std::string(10, static_cast<char>('a' + 50 % 26)));
  EXPECT_EQ(blobs.blobs["best-3"], blobs.blobs["last"]);
  // Score 24 has the same fill letter as score 50, since both leave 24 when divided by 26, so the
  // bytes alone cannot tell them apart. The index line can: level 3, score 50, not finished, 10
  // bytes.
  EXPECT_NE(blobs.blobs["index"].find("best-3 3 50 0 10"), std::string::npos) << blobs.blobs["index"];
}

}  // namespace
