// What a collected pickup ball is worth: the saved level chooses the points it adds to the run's
// score, the floating text that shows them, and how many pickups the praise counter may reach
// before a landing starts it again. Also the praise popup's table of pictures and words.
#pragma once

#include <string_view>

namespace run {

struct PickupValue {
  int points;             // added to the run's score
  std::string_view text;  // the floating text, "+N"
  // The praise counter's reset threshold from this pickup on; 0 leaves it as it is (the first
  // band keeps the 15 set when the scene loads).
  int praise_threshold;
};

// The value of a pickup at a saved level. Bands are inclusive; level 200 still counts as the
// "+30" band, the "+45" band starts at 201. Levels at or below 4 (0 and negatives too) give 1.
PickupValue pickup_value_for_level(int level);

struct Praise {
  int picture;  // index into the run controller's popup pictures (0 is kept for a lost run)
  std::string_view word;
};

// The picture and word of a praise draw k from 1 to 6; a k outside that range is clamped into it.
Praise praise_for_draw(int k);

}  // namespace run
