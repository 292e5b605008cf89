// The notice about saved progress on the real scene: a damaged save, or a host that cannot keep
// progress, puts one plain sentence on screen for a few seconds, once; a sound save shows nothing.
#include "platform/ui/save_notice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/object.h"
#include "host/host.h"
#include "platform/storage/data_directory.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* what;
  std::string saved;        // prefs.txt before the launch; empty: none
  std::string previous;     // prefs.txt.prev, the generation before; empty: none
  std::string host_notice;  // the host's own sentence
  const char* shown;        // a part of the sentence on screen; null: the notice stays hidden
};

TEST(SaveNotice, TellsThePlayerOnceAndGoesAway) {
  const Case cases[] = {
      {"sound save", "tapdrift-prefs 1\nbestrec=5\nend\n", "", "", nullptr},
      {"damaged save", "tapdrift-prefs 1\nbestrec=5\nLifeCounter=2", "tapdrift-prefs 1\nLifeCounter=3\nend\n", "",
       "has been restored"},
      {"damaged save, nothing before it", "tapdrift-prefs 1\nbestrec=5\nLifeCounter=2", "", "",
       "could not be restored"},
      {"no data folder", "", "", platform::storage::k_no_data_directory_notice, "--data-dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pattern = (fs::temp_directory_path() / "tapdrift-notice-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    if (!c.saved.empty()) std::ofstream(dir / "prefs.txt", std::ios::binary) << c.saved;
    if (!c.previous.empty()) std::ofstream(dir / "prefs.txt.prev", std::ios::binary) << c.previous;

    std::ostringstream out;
    host::HostOptions options;
    options.data_dir = dir;
    options.data_notice = c.host_notice;
    {
      host::Host host(options, out);
      ASSERT_EQ(host.open(), "");
      ASSERT_EQ(host.launch(), "");
      host.frame();
      host.frame();
      platform::core::Object* panel = host.world().find("SaveNoticeCanvas/SaveNotice");
      platform::core::Object* label = host.world().find("SaveNoticeCanvas/SaveNotice/Text");
      ASSERT_TRUE(panel && label);
      EXPECT_EQ(panel->active_self(), c.shown != nullptr);
      if (c.shown) {
        const std::string text = label->get_component<platform::ui::Text>()->text;
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
      }
      for (int i = 0; i < 8 * 60; ++i) host.frame();
      EXPECT_FALSE(panel->active_self());

      // Said once: the next launch (a scene load of its own) shows nothing.
      ASSERT_EQ(host.launch(), "");
      host.frame();
      host.frame();
      EXPECT_FALSE(host.world().find("SaveNoticeCanvas/SaveNotice")->active_self());
    }
    fs::remove_all(dir);
  }
}

}  // namespace
