// Where the desktop keeps the player's saved state when no --data-dir is given.
#pragma once

#include <filesystem>
#include <optional>

namespace platform::storage {

// $XDG_DATA_HOME/tapdrift when that variable holds an absolute path (a relative one is ignored,
// as the XDG base directory rules ask), else $HOME/.local/share/tapdrift; nothing when neither
// is usable, and the host then keeps the preferences in a folder removed at exit, and says so.
// `xdg_data_home` and `home` are the variables' values, null when unset.
std::optional<std::filesystem::path> default_data_directory(const char* xdg_data_home, const char* home);

// The same, read from this process's environment.
std::optional<std::filesystem::path> default_data_directory();

// When there is no default data directory: the line for stderr, and the sentence for the screen.
inline constexpr const char* k_no_data_directory_message =
    "neither XDG_DATA_HOME nor HOME is set, so progress will not be kept after this run; "
    "choose a folder with --data-dir DIR";
inline constexpr const char* k_no_data_directory_notice =
    "Progress will not be kept: no home folder is set. Start the game with --data-dir DIR to keep it.";

}  // namespace platform::storage
