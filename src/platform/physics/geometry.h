// The shapes of the physics world placed in world space, and the exact tests between them:
// distances and contacts of spheres and oriented boxes, box-box overlap, and swept spheres.
// Everything here is plain arithmetic and square roots, so it gives the same bits everywhere.
#pragma once

#include <glm/glm.hpp>

namespace platform::physics {

enum class ShapeType : unsigned char { sphere, box };

// An axis-aligned box in world space.
struct Aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};

  bool overlaps(const Aabb& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y && min.z <= o.max.z &&
           o.min.z <= max.z;
  }
  void merge(const Aabb& o) {
    min = glm::min(min, o.min);
    max = glm::max(max, o.max);
  }
  Aabb expanded(float margin) const { return {min - glm::vec3(margin), max + glm::vec3(margin)}; }
};

// A collider's shape in world space: a sphere (centre, radius) or an oriented box (centre, three
// orthonormal axes, half extents along them).
struct WorldShape {
  ShapeType type = ShapeType::sphere;
  glm::vec3 centre{0.0f};
  float radius = 0.0f;
  glm::mat3 axes{1.0f};
  glm::vec3 half{0.0f};
  glm::vec3 extent{0.0f};  // half size of the world box: aabb = centre -/+ extent
  Aabb aabb;

  // Moves the shape without turning it.
  void translate(glm::vec3 d) {
    centre += d;
    aabb.min += d;
    aabb.max += d;
  }
};

// Places a local shape (a sphere of `radius`, or a box of `size`, around `local_centre`) by a
// world matrix that may carry rotation and non-uniform scale. A box takes the scaled extents
// along the matrix's (orthonormalised) axes; a sphere takes the largest axis scale.
WorldShape place_sphere(const glm::mat4& pose, glm::vec3 local_centre, float radius);
WorldShape place_box(const glm::mat4& pose, glm::vec3 local_centre, glm::vec3 size);
// Moves a placed shape to a pose with the same rotation and scale (the same upper 3x3): the
// same bits as placing it anew, for a fraction of the work.
void replace_at(WorldShape& shape, const glm::mat4& pose, glm::vec3 local_centre);

// A world point in a box's frame (relative to its centre, along its axes), and a world
// direction along the box's axes.
inline glm::vec3 to_box_axes(const WorldShape& box, glm::vec3 d) {
  return {glm::dot(d, box.axes[0]), glm::dot(d, box.axes[1]), glm::dot(d, box.axes[2])};
}
inline glm::vec3 to_box_frame(const WorldShape& box, glm::vec3 p) { return to_box_axes(box, p - box.centre); }

// A contact between a sphere and another shape: `normal` points from the other shape toward the
// sphere's centre, `distance` is the gap between the surfaces (negative when they overlap) and
// `point` is the point of the other shape's surface nearest the sphere.
struct SphereContact {
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec3 point{0.0f};
  float distance = 0.0f;
};

// The nearest features of a sphere and a box. A centre inside the box gets the normal of the
// nearest face. Over a face the distance is measured along the face's axis, so a sphere resting
// on a flat box keeps the same height to the last bit while the box slides under it.
SphereContact sphere_box_contact(glm::vec3 centre, float radius, const WorldShape& box);
SphereContact sphere_sphere_contact(glm::vec3 centre, float radius, glm::vec3 other_centre, float other_radius);

// Whether two oriented boxes overlap (separating axis test; touching counts).
bool boxes_overlap(const WorldShape& a, const WorldShape& b);
// Whether a world shape overlaps a sphere (touching counts).
bool shape_overlaps_sphere(const WorldShape& s, glm::vec3 centre, float radius);

// The first moment a moving sphere meets a shape. `t` is the fraction of the motion (0..1) and
// `normal` the surface normal there (toward the sphere).
struct SweepHit {
  float t = 1.0f;
  glm::vec3 normal{0.0f};
};

// A sphere of `radius` moving from `start` by `motion` (both in the box's frame: relative to its
// centre, along its axes) against a box of half extents `half`. A sphere that already touches
// the box (within `k_touch_slop`) or overlaps it hits at t = 0 when it moves inward (more than
// `k_sweep_slop` along the normal), and misses when it moves along or away; a centre inside the
// box always misses (the overlap is left to the position correction).
bool sweep_sphere_box_local(glm::vec3 start, glm::vec3 motion, float radius, glm::vec3 half, SweepHit& hit);
// The same against a sphere of `reach` = sum of both radii around the origin.
bool sweep_sphere_point(glm::vec3 start, glm::vec3 motion, float reach, SweepHit& hit);

// Inward motions shorter than this along the normal are taken as sliding: float noise in a
// box that slides under a resting ball must not push the ball along.
inline constexpr float k_sweep_slop = 1e-5f;
// Surfaces this close count as touching, and overlaps this shallow are left as they are: float
// rounding between world and box frames must not make a resting ball creep by single bits.
inline constexpr float k_touch_slop = 1e-4f;

}  // namespace platform::physics
