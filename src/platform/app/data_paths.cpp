// Finding the data folder from the executable's place, then the source tree.
#include "platform/app/data_paths.h"

namespace platform::app {

std::filesystem::path find_data_directory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto dir = exe.parent_path();
    // Tries the executable's own folder and then three parents; an executable in /a/b/c/d checks
    // d, c, b and a.
    for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
      if (std::filesystem::exists(dir / "data" / "scenes" / "Game.json", ec)) return dir / "data";
      // The root is its own parent, so going on would only test it again.
      if (dir == dir.root_path()) break;
    }
  }
  return std::filesystem::path(TAPDRIFT_SOURCE_DIR) / "data";
}

std::filesystem::path find_baked_directory() {
#ifdef __EMSCRIPTEN__
  return "/baked";
#else
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty path rather than an exception.
  return ec ? std::filesystem::path() : exe.parent_path() / "baked";
#endif
}

}  // namespace platform::app
