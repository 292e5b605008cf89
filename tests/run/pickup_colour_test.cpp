// The pickup balls stand out on every colour the path takes: against each entry of the path
// palette they differ in lightness (1.8:1 at least; nothing is brighter than white, and the
// yellow-green path allows 2:1 at most) and clearly in colour. Gold pickups on the yellow-green
// path (1.4:1, and nearly its colour) were hard to see.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/core/renderer.h"
#include "platform/core/world.h"
#include "host/host.h"
#include "run/path_generator.h"
#include "state/registry.h"

namespace {

double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(double r, double g, double b) {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

}  // namespace

TEST(PickupColour, StandsOutOnEveryPathColour) {
  std::ostringstream out;
  host::Host host({}, out);
  ASSERT_EQ(host.open(), "");
  ASSERT_EQ(host.launch(), "");
  host.frame();
  const auto pickup = host.world().materials().find("PickupMat");
  ASSERT_TRUE(pickup);
  const platform::core::Color c = pickup->color();
  auto* run = state::game(host.world()).alter_addpath.get();
  ASSERT_NE(run, nullptr);
  const double lp = luminance(c.r, c.g, c.b);
  for (const platform::core::Color32& path : run->PathColor) {
    const double r = path.r / 255.0, g = path.g / 255.0, b = path.b / 255.0;
    SCOPED_TRACE(testing::Message() << int(path.r) << ", " << int(path.g) << ", " << int(path.b));
    const double lq = luminance(r, g, b);
    EXPECT_GE((std::max(lp, lq) + 0.05) / (std::min(lp, lq) + 0.05), 1.8);
    EXPECT_GE(std::sqrt((c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b)), 0.6);
  }
}
