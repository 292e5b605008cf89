// Where the desktop keeps the player's saved state when no --data-dir is given.
#include "platform/storage/data_directory.h"

#include <cstdlib>

namespace platform::storage {

std::optional<std::filesystem::path> default_data_directory(const char* xdg_data_home, const char* home) {
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return std::filesystem::path(xdg_data_home) / "tapdrift";
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "tapdrift";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> default_data_directory() {
  return default_data_directory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace platform::storage
