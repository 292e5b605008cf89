// The preference store on a real directory and on memory: values survive a restart, a frame's
// writes are saved at its end, damaged data is mended line by line (the rest from the last good
// generation) and kept aside without ever replacing an earlier copy, and an interrupted or failed
// save never loses the file that was in force.
#include "platform/storage/preference_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/file_backend.h"
#include "platform/storage/memory_backend.h"
#include "platform/storage/store_preferences.h"

namespace platform::storage {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

class PreferenceStoreFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tapdrift-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "data" / "tapdrift";  // not there yet: open() must create it
  }
  void TearDown() override { fs::remove_all(root_); }

  // A store whose reports go to reports_.
  PreferenceStore make_store() {
    return PreferenceStore([this](std::string_view m) { reports_.emplace_back(m); });
  }
  fs::path prefs() const { return dir_ / "prefs.txt"; }

  fs::path root_;
  fs::path dir_;
  std::vector<std::string> reports_;
};

TEST_F(PreferenceStoreFile, FreshStartCreatesTheDirectoryAndWritesReachTheNextLaunch) {
  {
    PreferenceStore store = make_store();
    EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::fresh);
    EXPECT_TRUE(fs::is_directory(dir_));
    EXPECT_EQ(store.get_int("LifeCounter", 19), 19);
    EXPECT_FALSE(store.has("LifeCounter"));

    store.set_int("LifeCounter", 20);
    store.set_int("bestrec", 0);  // a written 0 is not the same as absent
    store.set_int("line\nbreak=", -5);
    store.set_int("~tilde", 6);  // a key that looks like a check line
    EXPECT_FALSE(store.saved());
    store.flush();
    EXPECT_TRUE(store.saved());

    // Written at the end of the frame: a second reader sees the values while the first store is
    // still open.
    PreferenceStore other;
    EXPECT_EQ(other.open(dir_).kind, OpenStatus::Kind::loaded);
    EXPECT_EQ(other.get_int("LifeCounter", 19), 20);
  }
  PreferenceStore store = make_store();
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(store.get_int("LifeCounter", 19), 20);
  EXPECT_TRUE(store.has("bestrec"));
  EXPECT_EQ(store.get_int("bestrec", 7), 0);
  EXPECT_EQ(store.get_int("line\nbreak=", 0), -5);
  EXPECT_EQ(store.get_int("~tilde", 0), 6);
  EXPECT_EQ(store.get_int("ch_indx", 0), 0);
  EXPECT_FALSE(store.has("ch_indx"));
  EXPECT_TRUE(reports_.empty()) << reports_.front();
  EXPECT_FALSE(fs::exists(dir_ / "prefs.txt.tmp"));
}

// The good generation and a damaged copy of the file, as the players' bit flips and cut files
// leave them: every sound line is kept, the rest comes from the previous generation.
std::string formatted(const PreferenceMap& values) {
  std::string text;
  format_preferences(values, text);
  return text;
}

const PreferenceMap k_now{{"LifeCounter", 20}, {"bestrec", 57}, {"chk15", 0}, {"cur_lvl_txt", 4}};
const PreferenceMap k_before{{"LifeCounter", 21}, {"bestrec", 50}, {"chk15", 0}, {"cur_lvl_txt", 4}};

std::string damaged(std::string_view from, std::string_view to, std::size_t nth = 0) {
  std::string text = formatted(k_now);
  std::size_t at = text.find(from);
  for (std::size_t i = 0; i < nth; ++i) at = text.find(from, at + 1);
  return text.replace(at, from.size(), to);
}

// The file with the last digit of `key`'s check changed (0 and 1 swapped with each other, and so on).
std::string flip_check_digit(const std::string& key) {
  std::string text = formatted(k_now);
  const std::size_t at = text.find('\n', text.find("~" + key + "=")) - 1;
  text[at] = static_cast<char>(text[at] ^ 1);
  return text;
}

struct DamagedFile {
  const char* what;
  std::string bytes;
  bool with_previous;
  PreferenceMap survives;
  bool all_restored;  // the notice says restored (else: part could not be)
};

void PrintTo(const DamagedFile& f, std::ostream* os) { *os << f.what; }

class PreferenceStoreDamagedFile : public PreferenceStoreFile, public testing::WithParamInterface<DamagedFile> {};

TEST_P(PreferenceStoreDamagedFile, KeepsEverySoundLineAndTheRestFromThePreviousGeneration) {
  const DamagedFile& c = GetParam();
  fs::create_directories(dir_);
  if (c.with_previous) write_file(dir_ / "prefs.txt.prev", formatted(k_before));
  write_file(prefs(), c.bytes);

  PreferenceStore store = make_store();
  const OpenStatus status = store.open(dir_);
  EXPECT_EQ(status.kind, OpenStatus::Kind::recovered);
  EXPECT_EQ(store.values(), c.survives);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], status.message);
  EXPECT_NE(status.message.find("prefs.txt.damaged-1"), std::string::npos) << status.message;
  EXPECT_NE(status.message.find("dropped line"), std::string::npos) << status.message;
  // The player is told once.
  const std::string notice = store.take_notice();
  EXPECT_EQ(notice.find("restored") != std::string::npos && notice.find("could not") == std::string::npos,
            c.all_restored)
      << notice;
  EXPECT_EQ(store.take_notice(), "");

  // The damaged file is kept as it was; the mended one is in force, whole.
  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-1"), c.bytes);
  EXPECT_TRUE(parse_preferences(read_file(prefs())).ok);
  PreferenceStore again;
  EXPECT_EQ(again.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(again.values(), c.survives);
}

PreferenceMap with(PreferenceMap m, const std::string& key, std::int32_t value) {
  m[key] = value;
  return m;
}
PreferenceMap without(PreferenceMap m, const std::string& key) {
  m.erase(key);
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PreferenceStoreDamagedFile,
    testing::Values(
        DamagedFile{"key_bit_flip", damaged("bestrec=", "cestrec="), true, with(k_now, "bestrec", 50), true},
        DamagedFile{"value_bit_flip", damaged("bestrec=57", "bestrec=59"), true, with(k_now, "bestrec", 50), true},
        DamagedFile{"check_bit_flip", flip_check_digit("LifeCounter"), true, with(k_now, "LifeCounter", 21), true},
        DamagedFile{"unread_key_flip", damaged("chk15=0", "chk15=1"), true, k_now, true},
        DamagedFile{"header_flip", damaged("tapdrift-prefs 1", "tapdrift-prefs 3"), true, k_now, true},
        DamagedFile{"control_byte", damaged("cur_lvl_txt=4", "cur_lvl_txt=\x04"), true, k_now, true},
        DamagedFile{"cut_in_last_line", formatted(k_now).substr(0, formatted(k_now).find("~cur_lvl_txt") + 5), true,
                    k_now, true},
        DamagedFile{"cut_early", formatted(k_now).substr(0, formatted(k_now).find("chk15")), true, k_now, true},
        DamagedFile{"binary_junk", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, true, k_before, true},
        DamagedFile{"empty", "", true, k_before, true},
        DamagedFile{"no_previous_value_flip", damaged("bestrec=57", "bestrec=59"), false, without(k_now, "bestrec"),
                    false},
        DamagedFile{"no_previous_junk_line", damaged("chk15=0\n", "chk15 0\n"), false, without(k_now, "chk15"), false}),
    [](const testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.what); });

TEST_F(PreferenceStoreFile, AFileOfTheFirstReleaseLoadsWholeAndIsRewrittenWithChecks) {
  fs::create_directories(dir_);
  write_file(prefs(), "tapdrift-prefs 1\nLifeCounter=20\nbestrec=57\nend\n");
  PreferenceStore store = make_store();
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(store.values(), (PreferenceMap{{"LifeCounter", 20}, {"bestrec", 57}}));
  store.set_int("snd", 1);
  store.flush();
  const ParseResult now = parse_preferences(read_file(prefs()));
  EXPECT_TRUE(now.ok && now.has_checks);
  EXPECT_EQ(now.values, (PreferenceMap{{"LifeCounter", 20}, {"bestrec", 57}, {"snd", 1}}));
  EXPECT_EQ(read_file(dir_ / "prefs.txt.prev"), "tapdrift-prefs 1\nLifeCounter=20\nbestrec=57\nend\n");
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PreferenceStoreFile, DamagedCopiesNeverReplaceEarlierOnes) {
  fs::create_directories(dir_);
  write_file(dir_ / "prefs.txt.damaged-1", "first");
  write_file(dir_ / "prefs.txt.damaged-3", "third");

  write_file(prefs(), "junk A");
  PreferenceStore store = make_store();
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::recovered);
  write_file(prefs(), "junk B");
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::recovered);

  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-1"), "first");
  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-2"), "junk A");
  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-3"), "third");
  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-4"), "junk B");
}

// Runs `body` in a child process and returns its wait status; the child is stopped after
// `seconds` (SIGALRM), so a hang fails the test instead of stalling it.
template <class Body>
int in_child(Body body, unsigned seconds = 20) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(PreferenceStoreFile, WhatIsNotARegularFileIsRefusedAtOnceAndLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* message;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "a FIFO"},
      {"directory", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "a directory"},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(prefs());
    // In a child, so that a hang on opening the FIFO ends as a failure after a few seconds.
    const int status = in_child(
        [&] {
          std::vector<std::string> reports;
          PreferenceStore store([&](std::string_view m) { reports.emplace_back(m); });
          const OpenStatus opened = store.open(dir_);
          store.set_int("bestrec", 3);
          const bool ok = opened.kind == OpenStatus::Kind::unusable && !store.flush_and_wait() &&
                          opened.message.find(c.message) != std::string::npos && !store.take_notice().empty() &&
                          store.get_int("bestrec", 0) == 3 && reports.size() == 1;
          if (!ok) std::fprintf(stderr, "opened: %s\n", opened.message.c_str());
          return ok ? 0 : 1;
        },
        5);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_FALSE(fs::exists(dir_ / "prefs.txt.damaged-1"));
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(prefs())));
  }
}

std::string step_name(WriteStep step) {
  switch (step) {
    case WriteStep::create_temp:
      return "create_temp";
    case WriteStep::write_temp:
      return "write_temp";
    case WriteStep::sync_temp:
      return "sync_temp";
    case WriteStep::rename:
      return "rename";
  }
  return "unknown";
}

class PreferenceStoreInterruptedSave : public PreferenceStoreFile, public testing::WithParamInterface<WriteStep> {};

TEST_P(PreferenceStoreInterruptedSave, LeavesTheOldFileInForce) {
  {
    PreferenceStore store;
    store.open(dir_);
    store.set_int("LifeCounter", 20);
    store.set_int("bestrec", 30);
  }
  const std::string before = read_file(prefs());

  auto backend = std::make_unique<FileBackend>(dir_);
  FileBackend* file = backend.get();
  PreferenceStore store = make_store();
  ASSERT_EQ(store.open(std::move(backend)).kind, OpenStatus::Kind::loaded);
  const WriteStep at = GetParam();
  file->set_interruption([at](WriteStep step) { return step == at; });

  store.set_int("LifeCounter", 30);
  EXPECT_FALSE(store.flush_and_wait());
  EXPECT_EQ(store.get_int("LifeCounter", 19), 30);  // held in memory
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(read_file(prefs()), before);
  EXPECT_EQ(fs::exists(file->temp_path()), GetParam() != WriteStep::create_temp);

  // The next launch after the "crash": the old values hold, and the leftover is cleared away.
  file->set_interruption({});
  reports_.clear();
  PreferenceStore next = make_store();
  const OpenStatus status = next.open(dir_);
  EXPECT_EQ(status.kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(next.values(), (PreferenceMap{{"LifeCounter", 20}, {"bestrec", 30}}));
  EXPECT_FALSE(fs::exists(dir_ / "prefs.txt.tmp"));
  EXPECT_EQ(reports_.size(), GetParam() == WriteStep::create_temp ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, PreferenceStoreInterruptedSave,
                         testing::Values(WriteStep::create_temp, WriteStep::write_temp, WriteStep::sync_temp,
                                         WriteStep::rename),
                         [](const testing::TestParamInfo<WriteStep>& info) { return step_name(info.param); });

TEST_F(PreferenceStoreFile, LeftoverTempFileFromACrashIsIgnored) {
  {
    PreferenceStore store;
    store.open(dir_);
    store.set_int("cur_lvl_txt", 7);
  }
  write_file(dir_ / "prefs.txt.tmp", "tapdrift-prefs 1\ncur_lvl_txt=8\n");  // never renamed
  PreferenceStore store = make_store();
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(store.get_int("cur_lvl_txt", 0), 7);
  EXPECT_FALSE(fs::exists(dir_ / "prefs.txt.tmp"));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("did not finish"), std::string::npos) << reports_[0];
}

TEST_F(PreferenceStoreFile, FailedSavesKeepValuesInMemoryAreToldOnceAndResumeAfterAWait) {
  PreferenceStore store = make_store();
  store.open(dir_);
  store.set_int("snd", 1);
  store.flush();
  const std::string saved = read_file(prefs());
  // A non-empty directory in the way of the temporary file makes every save fail, even as root.
  fs::create_directories(dir_ / "prefs.txt.tmp" / "block");

  store.set_int("snd", 0);
  store.flush();
  store.set_int("msc", 0);
  store.flush();
  EXPECT_EQ(store.get_int("snd", 1), 0);
  EXPECT_EQ(store.get_int("msc", 1), 0);
  EXPECT_FALSE(store.saved());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("cannot save"), std::string::npos) << reports_[0];
  EXPECT_NE(store.take_notice().find("cannot be saved"), std::string::npos);
  EXPECT_EQ(read_file(prefs()), saved);

  // Saving resumes by itself once the way is clear, after the wait, with every change since.
  fs::remove_all(dir_ / "prefs.txt.tmp");
  for (int i = 0; i < PreferenceStore::k_retry_flushes && !store.saved(); ++i) store.flush();
  EXPECT_TRUE(store.saved());
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_EQ(parse_preferences(read_file(prefs())).values, (PreferenceMap{{"msc", 0}, {"snd", 0}}));
}

// Something put in the file's place while the game runs is refused at each try, told once, and
// saving resumes when it is gone.
TEST_F(PreferenceStoreFile, AFifoPutInPlaceWhileRunningIsToldOnceAndSavingResumes) {
  PreferenceStore store = make_store();
  store.open(dir_);
  store.set_int("snd", 1);
  store.flush();
  fs::remove(prefs());
  ASSERT_EQ(mkfifo(prefs().c_str(), 0644), 0);
  int notices = 0;
  for (int frame = 0; frame < 3 * PreferenceStore::k_retry_flushes; ++frame) {
    store.set_int("frame", frame);
    store.flush();
    if (!store.take_notice().empty()) ++notices;
  }
  EXPECT_EQ(notices, 1);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_NE(reports_[0].find("a FIFO"), std::string::npos) << reports_[0];
  EXPECT_FALSE(store.saved());

  fs::remove(prefs());
  for (int i = 0; i <= PreferenceStore::k_retry_flushes && !store.saved(); ++i) store.flush();
  EXPECT_TRUE(store.saved());
  EXPECT_EQ(parse_preferences(read_file(prefs())).values,
            (PreferenceMap{{"frame", 3 * PreferenceStore::k_retry_flushes - 1}, {"snd", 1}}));
}

TEST_F(PreferenceStoreFile, DirectoryThatCannotBeMadeKeepsTheGameRunningInMemory) {
  write_file(root_ / "plain-file", "x");
  PreferenceStore store = make_store();
  const OpenStatus status = store.open(root_ / "plain-file" / "tapdrift");
  EXPECT_EQ(status.kind, OpenStatus::Kind::unusable);
  EXPECT_EQ(reports_.size(), 1u);
  store.set_int("LifeCounter", 5);
  EXPECT_FALSE(store.flush_and_wait());
  EXPECT_EQ(store.get_int("LifeCounter", 19), 5);
  EXPECT_FALSE(store.take_notice().empty());
}

TEST_F(PreferenceStoreFile, TheWorldsPreferenceServiceSavesAtTheEndOfTheFrame) {
  PreferenceStore store;
  store.open(dir_);
  StorePreferences adapter(store);
  core::Preferences& service = adapter;
  service.set_int("ch_indx", 9);
  EXPECT_TRUE(service.has("ch_indx"));
  EXPECT_EQ(service.get_int("LifeCounter", 19), 19);
  EXPECT_FALSE(fs::exists(prefs()));
  service.end_frame();
  EXPECT_EQ(parse_preferences(read_file(prefs())).values, (PreferenceMap{{"ch_indx", 9}}));
}

// Two copies of the game on one folder: each writes back only what it changed, and takes in what
// the other saved.
TEST_F(PreferenceStoreFile, TwoCopiesOnOneFolderKeepBothChanges) {
  PreferenceStore a, b;
  a.open(dir_);
  a.set_int("LifeCounter", 20);
  a.set_int("bestrec", 10);
  a.flush();
  b.open(dir_);
  EXPECT_EQ(b.get_int("bestrec", 0), 10);

  a.set_int("cur_lvl_txt", 5);
  a.flush();
  b.set_int("ch_indx", 3);
  b.set_int("bestrec", 12);
  b.flush();
  EXPECT_EQ(b.get_int("cur_lvl_txt", 0), 5);  // taken in at its save
  a.set_int("LifeCounter", 19);
  a.flush();
  EXPECT_EQ(a.get_int("ch_indx", 0), 3);
  EXPECT_EQ(a.get_int("bestrec", 0), 12);

  PreferenceStore next;
  next.open(dir_);
  EXPECT_EQ(next.values(), (PreferenceMap{{"LifeCounter", 19}, {"bestrec", 12}, {"ch_indx", 3}, {"cur_lvl_txt", 5}}));
}

// Damage that appears while the game runs (another copy, a disk) is found at the next save's
// re-read and mended from the file's copy, the previous generation and what this copy holds.
TEST_F(PreferenceStoreFile, DamageFoundAtASaveIsMendedFromWhatThisCopyHolds) {
  PreferenceStore store = make_store();
  store.open(dir_);
  store.set_int("bestrec", 57);
  store.flush();
  store.set_int("frsply", 1);
  store.flush();  // the previous generation has no "frsply"
  std::string text = read_file(prefs());
  text.replace(text.find("frsply=1"), 8, "frsply=7");
  text.replace(text.find("bestrec=57"), 10, "bestrec=75");
  write_file(prefs(), text);

  store.set_int("snd", 1);
  store.flush();
  EXPECT_EQ(store.values(), (PreferenceMap{{"bestrec", 57}, {"frsply", 1}, {"snd", 1}}));
  EXPECT_EQ(parse_preferences(read_file(prefs())).values, store.values());
  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-1"), text);
  EXPECT_EQ(store.take_notice(), "Your saved progress was damaged and has been restored.");
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("\"frsply\" (from its copy)"), std::string::npos) << reports_[0];
}

TEST_F(PreferenceStoreFile, TwoProcessesSavingAtOnceLoseNothing) {
  fs::create_directories(dir_);
  constexpr int k_keys = 150;
  const auto writer = [&](const char* prefix, Saving saving) {
    return [&, prefix, saving] {
      PreferenceStore store;
      store.open(dir_, saving);
      for (int i = 0; i < k_keys; ++i) {
        store.set_int(std::string(prefix) + std::to_string(i), i);
        store.flush();
      }
      return store.flush_and_wait() ? 0 : 1;
    };
  };
  const pid_t first = fork();
  if (first == 0) _exit(writer("a", Saving::in_frame)());
  const int second = in_child(writer("b", Saving::background));
  int first_status = 0;
  waitpid(first, &first_status, 0);
  EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0);
  EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0);

  PreferenceStore store;
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(store.values().size(), 2u * k_keys);
  EXPECT_EQ(store.get_int("a149", 0), 149);
  EXPECT_EQ(store.get_int("b149", 0), 149);
}

TEST_F(PreferenceStoreFile, SavesOnTheSavingThreadArriveInOrderAndAreFlushedAtTheEnd) {
  {
    PreferenceStore store;
    store.open(dir_, Saving::background);
    for (int frame = 1; frame <= 300; ++frame) {
      store.set_int("frame", frame);
      if (frame % 7 == 0) store.set_int("sevens", frame / 7);
      store.flush();
    }
  }  // the end of the process waits for the last save
  EXPECT_EQ(parse_preferences(read_file(prefs())).values, (PreferenceMap{{"frame", 300}, {"sevens", 42}}));
}

// A copy of the game killed at any moment while its saving thread writes: the file is the old
// one or the new one, whole, never neither.
TEST_F(PreferenceStoreFile, AKillWhileSavingLeavesTheOldFileOrTheNew) {
  fs::create_directories(dir_);
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      PreferenceStore store;
      store.open(dir_, Saving::background);
      store.set_int("round", round);
      store.flush_and_wait();
      const char go = 1;
      (void)!write(ready[1], &go, 1);
      for (int frame = 1;; ++frame) {
        store.set_int("frame", frame);
        store.set_int("twice", 2 * frame);
        store.flush();
        usleep(200);
      }
    }
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    close(ready[0]);
    close(ready[1]);
    usleep(static_cast<useconds_t>(3000 + 7000 * round));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    const ParseResult parsed = parse_preferences(read_file(prefs()));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.values.at("round"), round);
    // The two keys of a frame were saved together.
    if (parsed.values.count("frame")) {
      EXPECT_EQ(parsed.values.at("twice"), 2 * parsed.values.at("frame"));
    }
  }
}

// A file size limit (ulimit -f) below the file's size: the write fails, the game lives on.
TEST_F(PreferenceStoreFile, AFileSizeLimitIsAWriteErrorNotADeath) {
  {
    PreferenceStore store;
    store.open(dir_);
    store.set_int("bestrec", 57);
  }
  const std::string before = read_file(prefs());
  const int status = in_child([&] {
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> reports;
    PreferenceStore store([&](std::string_view m) { reports.emplace_back(m); });
    store.open(dir_);
    for (int i = 0; i < 10; ++i) store.set_int("key" + std::to_string(i), i);
    const bool saved = store.flush_and_wait();
    return !saved && reports.size() == 1 && reports[0].find("File too large") != std::string::npos ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(prefs()), before);
}

// A small tmpfs of our own, for a full disk and a read-only folder (needs root and a kernel that
// lets us mount; the tests are skipped otherwise).
class SmallDisk {
 public:
  explicit SmallDisk(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    mounted_ = geteuid() == 0 && mount("tapdrift-test", at_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  bool set_read_only(bool ro) {
    return mount("tapdrift-test", at_.c_str(), "tmpfs", MS_REMOUNT | (ro ? MS_RDONLY : 0), "size=64k") == 0;
  }
  void fill() {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  void empty() { fs::remove(at_ / "filler"); }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

// A full disk and a folder that became read-only: the save fails, the file in force stays, the
// player is told once, and saving resumes when there is room again.
TEST_F(PreferenceStoreFile, AFullDiskOrAReadOnlyFolderIsAWriteErrorAndSavingResumes) {
  struct Case {
    const char* what;
    const char* error;
  };
  for (const Case c : {Case{"full", "No space left"}, Case{"read-only", "Read-only file system"}}) {
    SCOPED_TRACE(c.what);
    SmallDisk disk(root_ / c.what);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << disk.why();
    reports_.clear();
    dir_ = root_ / c.what / "tapdrift";
    PreferenceStore store = make_store();
    store.open(dir_);
    store.set_int("bestrec", 57);
    ASSERT_TRUE(store.flush_and_wait());
    const std::string saved = read_file(prefs());
    if (std::string(c.what) == "full") {
      disk.fill();
    } else {
      ASSERT_TRUE(disk.set_read_only(true)) << std::strerror(errno);
    }
    store.set_int("bestrec", 60);
    store.flush();
    store.set_int("snd", 1);
    EXPECT_FALSE(store.flush_and_wait());
    EXPECT_EQ(read_file(prefs()), saved);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find(c.error), std::string::npos) << reports_[0];
    EXPECT_NE(store.take_notice().find("cannot be saved"), std::string::npos);

    if (std::string(c.what) == "full") {
      disk.empty();
    } else {
      ASSERT_TRUE(disk.set_read_only(false)) << std::strerror(errno);
    }
    for (int i = 0; i <= PreferenceStore::k_retry_flushes && !store.saved(); ++i) store.flush();
    EXPECT_TRUE(store.saved());
    EXPECT_EQ(parse_preferences(read_file(prefs())).values, (PreferenceMap{{"bestrec", 60}, {"snd", 1}}));
    EXPECT_EQ(store.take_notice(), "");
  }
}

TEST(PreferenceStoreMemory, UnchangedValuesAreNotSavedAgainAndAFramesChangesAreSavedTogether) {
  auto backend = std::make_unique<MemoryBackend>();
  MemoryBackend* memory = backend.get();
  PreferenceStore store;
  store.open(std::move(backend));
  store.set_int("snd", 1);
  store.set_int("msc", 1);
  store.set_int("snd", 0);
  store.flush();
  store.set_int("snd", 0);
  store.flush();
  EXPECT_EQ(memory->save_count(), 1);
  EXPECT_EQ(parse_preferences(*memory->text()).values, (PreferenceMap{{"msc", 1}, {"snd", 0}}));
}

TEST(PreferenceStoreMemory, UnreadableStorageIsSetAsideAndSavingGoesOn) {
  auto backend = std::make_unique<MemoryBackend>("tapdrift-prefs 1\nsnd=1\nend\n");
  MemoryBackend* memory = backend.get();
  memory->set_unreadable(true);
  std::vector<std::string> reports;
  PreferenceStore store([&](std::string_view m) { reports.emplace_back(m); });
  EXPECT_EQ(store.open(std::move(backend)).kind, OpenStatus::Kind::recovered);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(memory->set_aside_texts(), std::vector<std::string>{"tapdrift-prefs 1\nsnd=1\nend\n"});
  memory->set_unreadable(false);
  store.set_int("msc", 1);
  store.flush();
  EXPECT_EQ(parse_preferences(*memory->text()).values, (PreferenceMap{{"msc", 1}}));
}

// Damaged data that cannot be moved aside must not be overwritten by the next save.
class StuckBackend final : public Backend {
 public:
  PrepareResult prepare() override { return {}; }
  LoadResult load() override { return {LoadResult::Status::ok, "garbage", ""}; }
  LoadResult load_previous() override { return {}; }
  SaveResult save(std::string_view) override {
    ++saves;
    return {true, ""};
  }
  SetAsideResult set_aside() override { return {false, "", "read-only medium"}; }
  std::string describe() const override { return "stuck"; }
  int saves = 0;
};

TEST(PreferenceStoreMemory, DamagedDataThatCannotBeSetAsideIsNeverOverwritten) {
  auto backend = std::make_unique<StuckBackend>();
  StuckBackend* stuck = backend.get();
  std::vector<std::string> reports;
  PreferenceStore store([&](std::string_view m) { reports.emplace_back(m); });
  EXPECT_EQ(store.open(std::move(backend)).kind, OpenStatus::Kind::unusable);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("read-only medium"), std::string::npos) << reports[0];
  store.set_int("snd", 1);
  EXPECT_FALSE(store.flush_and_wait());
  EXPECT_EQ(store.get_int("snd", 0), 1);
  EXPECT_EQ(stuck->saves, 0);
}

}  // namespace
}  // namespace platform::storage
