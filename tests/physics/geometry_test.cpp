// Placement of shapes by world matrices, sphere-box contacts, box-box overlap and swept spheres.
#include "platform/physics/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform::physics {
namespace {

constexpr float k_pi = 3.14159265358979f;

glm::mat4 trs(glm::vec3 t, glm::quat r, glm::vec3 s) {
  return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

glm::quat yaw(float degrees) { return glm::angleAxis(degrees * k_pi / 180.0f, glm::vec3(0, 1, 0)); }

WorldShape axis_box(glm::vec3 centre, glm::vec3 size) {
  return place_box(trs(centre, {1, 0, 0, 0}, size), {}, {1, 1, 1});
}

TEST(PhysicsPlacement, BoxUnderScaledRotatedParentIsScaledOrientedBox) {
  // A track segment (scale 1, 40, 40) turned 90 degrees about y, with an obstacle child of local
  // scale (0.35, 0.006, 0.05) standing on it at local (0.3, 0.502, 0).
  const glm::mat4 parent = trs({5, 0, 10}, yaw(90), {1, 40, 40});
  const glm::mat4 child = trs({0.3f, 0.502f, 0}, {1, 0, 0, 0}, {0.35f, 0.006f, 0.05f});
  const WorldShape box = place_box(parent * child, {0, 0, 0}, {1, 1, 1});
  EXPECT_NEAR(box.half.x, 0.175f, 1e-6f);
  EXPECT_NEAR(box.half.y, 0.12f, 1e-6f);  // 0.006 * 40 / 2: the obstacle is 0.24 high
  EXPECT_NEAR(box.half.z, 1.0f, 1e-5f);   // 0.05 * 40 / 2
  // The child's x axis now runs along world -z, so its centre moved there too.
  EXPECT_NEAR(box.centre.x, 5.0f, 1e-5f);
  EXPECT_NEAR(box.centre.y, 20.08f, 1e-4f);
  EXPECT_NEAR(box.centre.z, 10.0f - 0.3f, 1e-5f);
  EXPECT_NEAR(box.axes[0].z, -1.0f, 1e-6f);
  // The world box spans the long side along x.
  EXPECT_NEAR(box.aabb.max.x - box.aabb.min.x, 2.0f, 1e-4f);
  EXPECT_NEAR(box.aabb.max.z - box.aabb.min.z, 0.35f, 1e-4f);
}

TEST(PhysicsPlacement, SphereTakesLargestAxisScaleAndScaledCentre) {
  const WorldShape s = place_sphere(trs({1, 2, 3}, yaw(90), {0.5f, -2.0f, 1.0f}), {1, 0, 0}, 0.5f);
  EXPECT_NEAR(s.radius, 1.0f, 1e-6f);
  EXPECT_NEAR(s.centre.x, 1.0f, 1e-6f);
  EXPECT_NEAR(s.centre.z, 3.0f - 0.5f, 1e-6f);
  EXPECT_NEAR(s.aabb.min.y, 1.0f, 1e-6f);
}

TEST(PhysicsPlacement, MovingWithTheSameRotationAndScaleGivesTheSameBits) {
  struct Case {
    glm::mat4 from;
    glm::vec3 to;  // the new translation
  };
  const Case cases[] = {
      {trs({5, 0, 10}, yaw(33), {1, 40, 40}), {-7.25f, 3.5f, 1234.5f}},
      {trs({0.1f, -3, 7}, glm::angleAxis(1.1f, glm::normalize(glm::vec3(1, 2, 3))), {-0.3f, 2, 0.007f}),
       {1e-7f, -98765.4f, 0.3f}},
      {trs({1, 2, 3}, yaw(-90), {3, 3, 3}), {1e6f, 1e-30f, -1e6f}},
  };
  const glm::vec3 centre(0.1f, 0.2f, 0.3f);
  for (const Case& c : cases) {
    glm::mat4 to = c.from;
    to[3] = glm::vec4(c.to, 1.0f);
    EXPECT_TRUE(same_basis(to, glm::mat3(c.from)));
    for (bool box : {true, false}) {
      WorldShape moved = box ? place_box(c.from, centre, {0.35f, 0.006f, 0.05f}) : place_sphere(c.from, centre, 0.5f);
      replace_at(moved, to, centre);
      const WorldShape fresh = box ? place_box(to, centre, {0.35f, 0.006f, 0.05f}) : place_sphere(to, centre, 0.5f);
      EXPECT_EQ(moved.centre, fresh.centre);
      EXPECT_EQ(moved.aabb.min, fresh.aabb.min);
      EXPECT_EQ(moved.aabb.max, fresh.aabb.max);
      EXPECT_EQ(moved.half, fresh.half);
    }
  }
}

TEST(PhysicsPlacement, SameBasisComparesEachOfTheNineEntriesAsFloats) {
  const glm::mat4 pose = trs({4, 5, 6}, glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, -2, 0.5f))), {2, 0.5f, 3});
  const glm::mat3 basis(pose);
  EXPECT_TRUE(same_basis(pose, basis));
  glm::mat4 moved = pose;
  moved[3] = glm::vec4(-1, -2, -3, 1);
  moved[0].w = 7.0f;  // not part of the basis
  EXPECT_TRUE(same_basis(moved, basis));
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) {
      glm::mat4 changed = pose;
      changed[col][row] = std::nextafter(changed[col][row], 10.0f);
      EXPECT_FALSE(same_basis(changed, basis)) << "column " << col << " row " << row;
      changed[col][row] = std::nanf("");
      glm::mat3 nan_basis = basis;
      nan_basis[col][row] = std::nanf("");
      EXPECT_FALSE(same_basis(changed, nan_basis)) << "column " << col << " row " << row;
    }
  }
  // Zero and minus zero are the same number.
  const glm::mat4 flat = glm::scale(glm::mat4(1.0f), {1, 1, 1});
  glm::mat3 signed_zeros(flat);
  signed_zeros[0][1] = -0.0f;
  signed_zeros[2][0] = -0.0f;
  EXPECT_TRUE(same_basis(flat, signed_zeros));
}

TEST(PhysicsSphereBox, ContactByRegion) {
  const WorldShape box = axis_box({0, 0, 0}, {2, 2, 2});
  struct Case {
    const char* name;
    glm::vec3 centre;
    glm::vec3 normal;
    float distance;
  };
  const float d = std::sqrt(2.0f) * 0.5f;
  const Case cases[] = {
      {"over the top face", {0.3f, 1.5f, -0.2f}, {0, 1, 0}, 0.0f},
      {"off the side, apart", {-2.0f, 0.0f, 0.0f}, {-1, 0, 0}, 0.5f},
      {"over an edge", {1.5f, 1.5f, 0.0f}, {d, d, 0}, d - 0.5f},
      {"centre inside, nearest face is +z", {0.1f, 0.0f, 0.8f}, {0, 0, 1}, -0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SphereContact k = sphere_box_contact(c.centre, 0.5f, box);
    EXPECT_NEAR(k.distance, c.distance, 1e-5f);
    EXPECT_NEAR(glm::length(k.normal - c.normal), 0.0f, 1e-5f);
  }
}

TEST(PhysicsSphereBox, FaceDistanceDoesNotDependOnPositionAlongTheFace) {
  // A resting ball must read the same gap wherever the box is under it.
  const glm::vec3 ball(0.0f, 20.15f, 0.0f);
  const float gap0 = sphere_box_contact(ball, 0.15f, axis_box({0, 0, 7.3f}, {1, 40, 40})).distance;
  for (float z : {-13.7f, -0.44f, 0.0f, 2.2f, 19.9f}) {
    const float gap = sphere_box_contact(ball, 0.15f, axis_box({0, 0, z}, {1, 40, 40})).distance;
    EXPECT_EQ(gap, gap0) << z;
  }
}

TEST(PhysicsBoxBox, OverlapWithRotation) {
  const WorldShape a = axis_box({0, 0, 0}, {2, 2, 2});
  // A box turned 45 degrees whose corner reaches toward a; its AABB overlaps a in every case.
  auto turned = [](float x) { return place_box(trs({x, 0, 0}, yaw(45), {1, 1, 1}), {}, {2, 2, 2}); };
  EXPECT_TRUE(boxes_overlap(a, turned(2.3f)));                       // corner at 2.3 - 1.414 = 0.886 < 1
  EXPECT_FALSE(boxes_overlap(a, turned(2.5f)));                      // corner at 1.086 > 1
  EXPECT_TRUE(boxes_overlap(a, axis_box({2.0f, 0, 0}, {2, 2, 2})));  // touching faces count
  EXPECT_FALSE(boxes_overlap(a, axis_box({0, 2.01f, 0}, {2, 2, 2})));
}

TEST(PhysicsSweep, SphereAgainstBox) {
  const glm::vec3 half(0.175f, 0.12f, 0.5f);
  const float r = 0.075f;
  struct Case {
    const char* name;
    glm::vec3 start;
    glm::vec3 motion;
    bool hit;
    float t;
    glm::vec3 normal;
  };
  const Case cases[] = {
      // 0.44 per step at 22 units per second passes right through the 0.24 high box.
      {"falling through the top", {0, 0.3f, 0}, {0, -0.44f, 0}, true, (0.3f - 0.195f) / 0.44f, {0, 1, 0}},
      {"moving away", {0, 0.3f, 0}, {0, 0.44f, 0}, false, 0, {}},
      {"passing beside", {0.3f, 0.3f, 0}, {0, -0.6f, 0}, false, 0, {}},
      {"touching and pressing in", {0, 0.195f, 0}, {0, -0.01f, 0}, true, 0.0f, {0, 1, 0}},
      {"touching and sliding", {0, 0.195f, 0}, {0, 0, 0.44f}, false, 0, {}},
      {"centre inside", {0, 0, 0}, {0, -0.44f, 0}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepHit hit;
    ASSERT_EQ(sweep_sphere_box_local(c.start, c.motion, r, half, hit), c.hit);
    if (!c.hit) continue;
    EXPECT_NEAR(hit.t, c.t, 1e-5f);
    EXPECT_NEAR(glm::length(hit.normal - c.normal), 0.0f, 1e-5f);
  }
}

TEST(PhysicsSweep, EdgeAndCornerUseTheRoundedShape) {
  const glm::vec3 half(1, 1, 1);
  const float r = 0.5f;
  // Diagonal approach to the edge along z at (+1, +1): meets the rounded edge, not the corner of
  // the grown box.
  SweepHit hit;
  const float d = std::sqrt(0.5f);
  ASSERT_TRUE(sweep_sphere_box_local({3, 3, 0}, {-2, -2, 0}, r, half, hit));
  // Meeting point: centre at distance r from the edge, (1 + r d, 1 + r d).
  EXPECT_NEAR(3.0f - 2.0f * hit.t, 1.0f + r * d, 1e-5f);
  EXPECT_NEAR(hit.normal.x, d, 1e-5f);
  // A path through the grown box's corner that misses the rounded corner.
  EXPECT_FALSE(sweep_sphere_box_local({1.45f, 1.45f, 3.0f}, {0, 0, -6}, r, half, hit));
  // The same path a little further in runs along the rounded edge and meets the corner's sphere.
  ASSERT_TRUE(sweep_sphere_box_local({1.3f, 1.3f, 3.0f}, {0, 0, -6}, r, half, hit));
  const float z = 1.0f + std::sqrt(0.25f - 0.18f);
  EXPECT_NEAR(3.0f - 6.0f * hit.t, z, 1e-5f);
  EXPECT_NEAR(glm::length(hit.normal - glm::vec3(0.3f, 0.3f, z - 1.0f) / r), 0.0f, 1e-4f);
  // Straight at a corner.
  ASSERT_TRUE(sweep_sphere_box_local({3, 3, 3}, {-3, -3, -3}, r, half, hit));
  EXPECT_NEAR(hit.normal.x, 1.0f / std::sqrt(3.0f), 1e-5f);
}

TEST(PhysicsSweep, SphereAgainstSphere) {
  SweepHit hit;
  ASSERT_TRUE(sweep_sphere_point({0, 0, -2}, {0, 0, 4}, 1.0f, hit));
  EXPECT_NEAR(hit.t, 0.25f, 1e-6f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-6f);
  EXPECT_FALSE(sweep_sphere_point({1.5f, 0, -2}, {0, 0, 4}, 1.0f, hit));
  EXPECT_FALSE(sweep_sphere_point({0, 0, -2}, {0, 0, -4}, 1.0f, hit));
}

}  // namespace
}  // namespace platform::physics
