// The synthesized sounds, kept between launches: the recipes and the synthesizer are the same at
// every launch, so their clips are rendered once and then read back from a file in the player's
// data folder. The file names what it was made from (the synthesizer's build, the sample rate,
// every recipe's name and bytes); anything else there, a damaged file or none, means the clips are
// rendered afresh and the file is written again (a temporary file renamed over it, so a second
// copy of the game reading it never sees half a file). The cache never changes what is heard.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/synth.h"

namespace platform::audio {

// As synthesize_folder, through the cache file `cache_file` ("" for none). A cache that cannot be
// read or written is passed over quietly.
bool synthesize_folder_cached(const std::string& folder, const std::string& cache_file, std::vector<PcmClip>& clips,
                              std::string* error = nullptr, int sample_rate = k_sample_rate);

}  // namespace platform::audio
