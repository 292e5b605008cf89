// The speed ladder: the saved level number chooses how fast the world scrolls toward the head
// ball and how fast the air-speed effect around it plays.
#pragma once

namespace run {

struct LevelSpeed {
  float shift_speed;     // world scrolling speed, units per second
  float air_simulation;  // simulation speed of the air-speed effect
};

// The rung for a saved level. Bands are inclusive and the first match wins: 0 (never saved) is
// the slowest rung; any negative value plays like levels 1 to 3; 376 and above all play alike.
LevelSpeed speed_for_level(int level);

}  // namespace run
