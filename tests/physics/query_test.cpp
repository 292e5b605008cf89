// The overlap-sphere query by layer mask.
#include <gtest/gtest.h>

#include "test_scene.h"

namespace platform::physics {
namespace {

using testing::TestScene;
using testing::trs;

// Results are compared as ordered vectors, so the test also fixes their order, which here is the
// order the colliders were created in.
TEST(PhysicsOverlapSphere, FindsEveryColliderInTheMaskThatTouchesTheSphere) {
  TestScene s;
  auto on_layer = [&](ColliderId c, std::uint32_t layer) {
    s.world.set_layer(c, layer);
    return c;
  };
  // Around the query sphere (centre origin, radius 1).
  const ColliderId near_box = on_layer(s.box("near box", {1.4f, 0, 0}, {1, 1, 1}), 13);     // face at 0.9
  const ColliderId far_box = on_layer(s.box("far box", {1.6f, 0, 0}, {1, 1, 1}), 13);       // face at 1.1
  // Its faces start at 0.8 on x and y, so its bounds overlap those of the sphere; only the true
  // distance to the corner at (0.8, 0.8) rules it out.
  const ColliderId corner_box = on_layer(s.box("corner", {1.3f, 1.3f, 0}, {1, 1, 1}), 13);  // corner 1.13 away
  // Centred on the query point, so nothing but the mask can keep it out of the results.
  const ColliderId other_layer = on_layer(s.box("other layer", {0, 0, 0}, {1, 1, 1}), 2);
  const ColliderId trigger = on_layer(s.sphere("trigger", {0, -1.4f, 0}, 0.5f, true), 13);
  // Nearest point at 1.9 - 1.0 = 0.9, inside the query sphere; the off ball's is at 2.1 - 1.0 =
  // 1.1, outside.
  const ColliderId ball = on_layer(s.ball("ball", {0, 0, 1.9f}, 1.0f).collider, 8);
  const ColliderId off_ball = on_layer(s.ball("off ball", {0, 0, -2.1f}, 1.0f).collider, 8);
  (void)far_box;
  (void)corner_box;
  (void)off_ball;

  std::vector<ColliderId> out{ColliderId{}};  // stale contents are replaced
  const std::uint32_t mask = (1u << 13) | (1u << 8);
  s.world.overlap_sphere({0, 0, 0}, 1.0f, mask, out);
  EXPECT_EQ(out, (std::vector<ColliderId>{near_box, trigger, ball}));
  s.world.overlap_sphere({0, 0, 0}, 1.0f, mask, out, /*include_triggers=*/false);
  EXPECT_EQ(out, (std::vector<ColliderId>{near_box, ball}));
  s.world.overlap_sphere({0, 0, 0}, 1.0f, 1u << 2, out);
  EXPECT_EQ(out, (std::vector<ColliderId>{other_layer}));
  // A zero mask selects no layer, and out still holds other_layer here, so the query must also
  // clear it.
  s.world.overlap_sphere({0, 0, 0}, 1.0f, 0, out);
  EXPECT_TRUE(out.empty());
}

TEST(PhysicsOverlapSphere, SeesCollidersWhereTheyWereLastPlaced) {
  TestScene s;
  const ColliderId box = s.box("box", {10, 0, 0}, {1, 1, 1});
  std::vector<ColliderId> out;
  s.world.overlap_sphere({0, 0, 0}, 1.0f, k_all_layers, out);
  EXPECT_TRUE(out.empty());
  // Without the turn the near face would be at 1.2 - 0.5 = 0.7, beyond the 0.6 radius, so the hit
  // needs the new rotation as well as the new position, with no step in between.
  s.world.set_pose(box, trs({1.2f, 0, 0}, glm::angleAxis(0.785398163f, glm::vec3(0, 0, 1))));
  s.world.overlap_sphere({0, 0, 0}, 0.6f, k_all_layers, out);  // turned 45 degrees, its corner reaches 0.49
  EXPECT_EQ(out, (std::vector<ColliderId>{box}));
}

}  // namespace
}  // namespace platform::physics
