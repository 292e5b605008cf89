// Where the saved state goes when the command line names no data directory.
#include "platform/storage/data_directory.h"

#include <gtest/gtest.h>

namespace platform::storage {
namespace {

TEST(DataDirectory, FollowsTheXdgRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"/x/data", "/home/a", "/x/data/tapdrift"},
      {nullptr, "/home/a", "/home/a/.local/share/tapdrift"},
      {"", "/home/a", "/home/a/.local/share/tapdrift"},
      {"relative/data", "/home/a", "/home/a/.local/share/tapdrift"},  // a relative value is ignored
      {"/x/data", nullptr, "/x/data/tapdrift"},
      {nullptr, nullptr, std::nullopt},
      {"relative", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(default_data_directory(c.xdg, c.home), c.expected)
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace platform::storage
