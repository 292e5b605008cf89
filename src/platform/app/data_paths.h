// Where a host finds the game's data folder (scenes/, sprites/, sounds/).
#pragma once

#include <filesystem>

namespace platform::app {

// share/tapdrift beside the executable's folder (an install: PREFIX/bin/tapdrift finds
// PREFIX/share/tapdrift), or data/ beside the running executable or up to three folders above it
// (a build tree), the first that holds scenes/Game.json; else the source tree's data/ in a build
// made for working on the game, or the install's place in one that is packaged (which may not
// hold it: the caller's message then names that place).
std::filesystem::path find_data_directory();

// Where the build put what it baked from the data and the fonts (font.atlas, sprites.atlas):
// baked/ beside the running executable, or in the install's share/tapdrift (in the browser, the
// package's /baked). A host reads
// them from there and makes them itself when they are missing or stale.
std::filesystem::path find_baked_directory();

}  // namespace platform::app
