// Where the desktop keeps the player's saved state when no --data-dir is given.
#pragma once

#include <filesystem>
#include <optional>

namespace platform::storage {

// $XDG_DATA_HOME/tapdrift when that variable holds an absolute path (a relative one is ignored,
// as the XDG base directory rules ask), else $HOME/.local/share/tapdrift; nothing when neither
// is usable, and the host then keeps the preferences in memory for this run.
// `xdg_data_home` and `home` are the variables' values, null when unset.
std::optional<std::filesystem::path> default_data_directory(const char* xdg_data_home, const char* home);

// The same, read from this process's environment.
std::optional<std::filesystem::path> default_data_directory();

}  // namespace platform::storage
