// Who counts as a fresh player at launch: a total record of 0 resets the level to 1 and clears the
// characters' check flags, but a total the store lost (both copies of its line damaged) while the
// level is still saved keeps the player where they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sim/sim_script.h"
#include "platform/storage/prefs_format.h"

namespace {

namespace fs = std::filesystem;
using platform::storage::PreferenceMap;

// A saved file holding `values`, with the total's line changed (its check no longer matching)
// when `lose_total`, and the level's when `lose_level`.
std::string saved_file(const PreferenceMap& values, bool lose_total, bool lose_level) {
  std::string text;
  platform::storage::format_preferences(values, text);
  const auto spoil = [&](const std::string& line) {
    if (const auto at = text.find(line + "\n"); at != std::string::npos) text.replace(at, line.size(), line + "1");
  };
  if (lose_total) spoil("bestrec=" + std::to_string(values.at("bestrec")));
  if (lose_level) spoil("cur_lvl_txt=" + std::to_string(values.at("cur_lvl_txt")));
  return text;
}

TEST(FreshPlayer, ALostTotalKeepsTheSavedLevelAndCharacters) {
  struct Case {
    const char* what;
    int total;
    bool lose_total, lose_level;
    const char* expected;
  };
  const Case cases[] = {
      {"a total the store lost", 640, true, false, "PathGenerator.CurrentLevelNo=7\npref:chk3=1\n"},
      {"a total of 0: a fresh player", 0, false, false, "PathGenerator.CurrentLevelNo=1\npref:chk3=0\n"},
      {"total and level both lost", 640, true, true, "PathGenerator.CurrentLevelNo=1\npref:chk3=0\n"},
      {"a sound file", 640, false, false, "PathGenerator.CurrentLevelNo=7\npref:chk3=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pattern = (fs::temp_directory_path() / "tapdrift-fresh-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const PreferenceMap values{{"bestrec", c.total}, {"cur_lvl_txt", 7}, {"nxt_lvl_txt", 8}, {"chk3", 1}, {"frsply", 1}};
    std::ofstream(dir / "prefs.txt", std::ios::binary) << saved_file(values, c.lose_total, c.lose_level);
    host::HostOptions options;
    options.data_dir = dir;
    std::ostringstream out, err;
    const int status = platform::sim::run_script(options, "launch\nprint PathGenerator.CurrentLevelNo pref:chk3\n",
                                                 out, err);
    EXPECT_EQ(status, platform::sim::k_sim_ok) << err.str();
    // The log lines of the mend come first; the printed values last.
    const std::string printed = out.str();
    EXPECT_EQ(printed.substr(printed.find("PathGenerator.")), c.expected) << printed;
    fs::remove_all(dir);
  }
}

}  // namespace
