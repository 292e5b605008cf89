// The broad phase finds exactly the overlapping pairs with an active side, step after step, and
// a whole world replays to the same bits.
#include "platform/physics/broad_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "test_scene.h"

namespace platform::physics {
namespace {

using testing::TestScene;
using testing::trs;

TEST(PhysicsBroadPhase, MatchesBruteForceWhileBoxesMoveAppearAndVanish) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-20.0f, 20.0f);
  std::uniform_real_distribution<float> ext(0.1f, 3.0f);
  constexpr std::uint32_t n = 300;
  struct Item {
    Aabb box;
    bool active;
    bool present;
  };
  std::vector<Item> items(n);
  auto random_box = [&] {
    // Spread along z like a track, so the sweep axis changes from x to z on the way.
    const glm::vec3 c(pos(rng) * 0.1f, pos(rng) * 0.2f, pos(rng) * 5.0f);
    const glm::vec3 e(ext(rng), ext(rng), ext(rng) * 4.0f);
    return Aabb{c - e, c + e};
  };
  for (auto& it : items) it = {random_box(), rng() % 8 == 0, true};
  // A few passive boxes that are not numbers along one axis: they overlap nothing, and must not
  // hide the pairs of the boxes around them.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (items[i].active) continue;
    if (i % 7 == 3) items[i].box.min.y = std::nanf("");
    if (i % 11 == 4) items[i].box.max.x = std::nanf("");
  }

  BroadPhase bp;
  std::vector<ProxyPair> got;
  for (int round = 0; round < 12; ++round) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (rng() % 10 == 0) items[i].present = !items[i].present;
      if (rng() % 3 == 0) {
        const glm::vec3 d(0, 0, pos(rng) * 0.2f);
        items[i].box.min += d;
        items[i].box.max += d;
      }
      if (items[i].present)
        bp.set(i, items[i].box, items[i].active);
      else
        bp.remove(i);
    }
    bp.find_pairs(got);
    std::vector<ProxyPair> want;
    for (std::uint32_t a = 0; a < n; ++a)
      for (std::uint32_t b = a + 1; b < n; ++b)
        if (items[a].present && items[b].present && (items[a].active || items[b].active) &&
            items[a].box.overlaps(items[b].box))
          want.push_back({a, b});
    ASSERT_EQ(got, want) << "round " << round;
  }
  EXPECT_EQ(bp.axis(), 2);
}

// A busy scene: bouncing balls of two sizes on turning and scrolling boxes, a trigger, forces.
std::vector<std::string> run_busy_scene(std::vector<glm::vec3>& final_positions) {
  TestScene s;
  std::vector<ColliderId> boxes;
  for (int i = 0; i < 12; ++i)
    boxes.push_back(s.box("box" + std::to_string(i), {(i % 4) * 1.5f - 2.25f, -0.5f, (i / 4) * 3.0f}, {1.4f, 1, 2.8f}));
  s.box("zone", {0, 1, 3}, {6, 0.5f, 1}, true);
  std::vector<testing::Ball> balls;
  for (int i = 0; i < 24; ++i) {
    BodyDesc bd;
    bd.velocity = {0.37f * (i % 5) - 0.7f, 0, 0.21f * (i % 3)};
    testing::Ball b = s.ball("ball" + std::to_string(i), {(i % 6) * 0.9f - 2.3f, 2.0f + 0.4f * i, (i % 4) * 2.0f},
                             i % 2 ? 0.3f : 0.075f, bd);
    s.world.set_material(b.collider, 0.4f, 0.6f);
    balls.push_back(b);
  }
  for (int step = 0; step < 300; ++step) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const float t = step * k_fixed_step;
      const glm::quat tilt = glm::angleAxis(0.05f * (i % 3) * t, glm::vec3(1, 0, 0));
      s.world.set_pose(boxes[i],
                       trs({(i % 4) * 1.5f - 2.25f, -0.5f, (i / 4) * 3.0f - 0.5f * t}, tilt, {1.4f, 1, 2.8f}));
    }
    if (step % 7 == 0) s.world.add_impulse(balls[step % balls.size()].body, {0, 2, 0});
    s.world.add_force(balls[0].body, {1, 0, 0});
    s.step();
  }
  final_positions.clear();
  for (const auto& b : balls) final_positions.push_back(s.world.position(b.body));
  return s.log;
}

TEST(PhysicsDeterminism, SameCallsGiveTheSameBitsAndEvents) {
  std::vector<glm::vec3> first;
  std::vector<glm::vec3> second;
  const auto log1 = run_busy_scene(first);
  const auto log2 = run_busy_scene(second);
  EXPECT_GT(log1.size(), 40u);  // the scene is busy enough to mean something
  EXPECT_EQ(log1, log2);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(std::memcmp(&first[i], &second[i], sizeof(glm::vec3)), 0) << "ball " << i;
  }
}

}  // namespace
}  // namespace platform::physics
