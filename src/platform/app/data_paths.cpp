// Finding the data folder from the executable's place, then (in a build for working on the game)
// the source tree.
#include "platform/app/data_paths.h"

namespace platform::app {
namespace {

// The folder of the running executable; empty when the system does not say.
std::filesystem::path executable_folder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// Where an install puts the data, from the program's folder (PREFIX/bin to PREFIX/share/tapdrift).
std::filesystem::path installed_data(const std::filesystem::path& exe_folder) {
  return exe_folder.parent_path() / "share" / "tapdrift";
}

}  // namespace

std::filesystem::path find_data_directory() {
  std::error_code ec;
  const auto exe_folder = executable_folder();
  if (!exe_folder.empty()) {
    if (std::filesystem::exists(installed_data(exe_folder) / "scenes" / "Game.json", ec))
      return installed_data(exe_folder);
    auto dir = exe_folder;
    for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
      if (std::filesystem::exists(dir / "data" / "scenes" / "Game.json", ec)) return dir / "data";
      if (dir == dir.root_path()) break;
    }
  }
#ifdef TAPDRIFT_SOURCE_DATA
  return std::filesystem::path(TAPDRIFT_SOURCE_DIR) / "data";
#else
  return installed_data(exe_folder);
#endif
}

std::filesystem::path find_baked_directory() {
#ifdef __EMSCRIPTEN__
  return "/baked";
#else
  const auto exe_folder = executable_folder();
  if (exe_folder.empty()) return {};
  std::error_code ec;
  if (std::filesystem::exists(exe_folder / "baked", ec)) return exe_folder / "baked";
  const auto installed = installed_data(exe_folder) / "baked";
  return std::filesystem::exists(installed, ec) ? installed : exe_folder / "baked";
#endif
}

}  // namespace platform::app
