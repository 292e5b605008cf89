// The shapes of the physics world placed in world space, and the exact tests between them:
// distances and contacts of spheres and oriented boxes, box-box overlap, and swept spheres.
// Everything here is plain arithmetic and square roots, so it gives the same bits everywhere.
#pragma once

#include <cstddef>
#include <glm/glm.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // The box and the centre come first and side by side, and the extent just before the half
  // extents: a move stores and loads them a vector at a time (see replace_at).
  Aabb aabb;
  glm::vec3 centre{0.0f};
  ShapeType type = ShapeType::sphere;
  float radius = 0.0f;
  glm::mat3 axes{1.0f};
  glm::vec3 extent{0.0f};  // half size of the world box: aabb = centre -/+ extent
  glm::vec3 half{0.0f};

  // Moves the shape without turning it.
  void translate(glm::vec3 d) {
    centre += d;
    aabb.min += d;
    aabb.max += d;
  }
};

static_assert(offsetof(WorldShape, centre) == offsetof(WorldShape, aabb) + sizeof(Aabb) &&
                  offsetof(WorldShape, half) == offsetof(WorldShape, extent) + sizeof(glm::vec3),
              "replace_at's wide stores and loads rely on this order");

// Places a local shape (a sphere of `radius`, or a box of `size`, around `local_centre`) by a
// world matrix that may carry rotation and non-uniform scale. A box takes the scaled extents
// along the matrix's (orthonormalised) axes; a sphere takes the largest axis scale.
WorldShape place_sphere(const glm::mat4& pose, glm::vec3 local_centre, float radius);
WorldShape place_box(const glm::mat4& pose, glm::vec3 local_centre, glm::vec3 size);
// Moves a placed shape to a pose with the same rotation and scale (the same upper 3x3): the
// same bits as placing it anew, for a fraction of the work.
inline void replace_at(WorldShape& shape, const glm::mat4& pose, glm::vec3 local_centre) {
#if defined(__SSE2__)
  // Four lanes at once, in the order glm multiplies a matrix by a vector: each lane rounds
  // exactly as the scalar sum (m0 x + m1 y) + (m2 z + m3 1).
  const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&pose[0][0]), _mm_set1_ps(local_centre.x)),
                              _mm_mul_ps(_mm_loadu_ps(&pose[1][0]), _mm_set1_ps(local_centre.y)));
  const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&pose[2][0]), _mm_set1_ps(local_centre.z)),
                              _mm_mul_ps(_mm_loadu_ps(&pose[3][0]), _mm_set1_ps(1.0f)));
  const __m128 centre = _mm_add_ps(a, b);
  const __m128 extent = _mm_loadu_ps(&shape.extent.x);  // its fourth lane is half.x
  // Each wide store spills its fourth lane onto the next field, which the next store writes.
  _mm_storeu_ps(&shape.aabb.min.x, _mm_sub_ps(centre, extent));
  _mm_storeu_ps(&shape.aabb.max.x, _mm_add_ps(centre, extent));
  _mm_storel_pi(reinterpret_cast<__m64*>(&shape.centre.x), centre);
  _mm_store_ss(&shape.centre.z, _mm_shuffle_ps(centre, centre, _MM_SHUFFLE(2, 2, 2, 2)));
#else
  shape.centre = glm::vec3(pose * glm::vec4(local_centre, 1.0f));
  shape.aabb = {shape.centre - shape.extent, shape.centre + shape.extent};
#endif
}

// Whether a pose has the rotation and scale (the upper 3x3) `basis` holds, compared as floats.
inline bool same_basis(const glm::mat4& pose, const glm::mat3& basis) {
#if defined(__SSE2__)
  // The basis's nine floats lie one after the other: the first two loads take one float of the
  // next column in their fourth lane, the last one starts a float early, so the third pose
  // column is moved up a lane to meet it. Only the lanes that line up are looked at.
  const float* b = &basis[0][0];
  const int m0 = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(&pose[0][0]), _mm_loadu_ps(b)));
  const int m1 = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(&pose[1][0]), _mm_loadu_ps(b + 3)));
  const __m128 c2 = _mm_loadu_ps(&pose[2][0]);
  const int m2 = _mm_movemask_ps(_mm_cmpeq_ps(_mm_shuffle_ps(c2, c2, _MM_SHUFFLE(2, 1, 0, 0)), _mm_loadu_ps(b + 5)));
  return (m0 & 7) == 7 && (m1 & 7) == 7 && (m2 & 14) == 14;
#else
  return glm::vec3(pose[0]) == basis[0] && glm::vec3(pose[1]) == basis[1] && glm::vec3(pose[2]) == basis[2];
#endif
}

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
