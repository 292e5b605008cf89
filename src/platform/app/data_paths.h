// Where a host finds the game's data folder (scenes/, sprites/, sounds/).
#pragma once

#include <filesystem>

namespace platform::app {

// data/ beside the running executable or up to three folders above it (an install, a build
// tree), the first that holds scenes/Game.json; else the source tree's data/ (which may not hold
// it yet: the caller's message then names that place).
std::filesystem::path find_data_directory();

// Where the build put what it baked from the data and the fonts (font.atlas, sprites.atlas):
// baked/ beside the running executable (in the browser, the package's /baked). A host reads
// them from there and makes them itself when they are missing or stale.
std::filesystem::path find_baked_directory();

}  // namespace platform::app
