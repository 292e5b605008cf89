// World placement of shapes and the exact sphere, box and swept-sphere tests of the physics world.
#include "platform/physics/geometry.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace platform::physics {

namespace {

constexpr float k_tiny = 1e-20f;

glm::vec3 any_perpendicular(glm::vec3 a) {
  const glm::vec3 helper = std::fabs(a.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
  const glm::vec3 p = glm::cross(a, helper);
  return p / std::sqrt(glm::dot(p, p));
}

// The orthonormal frame of a matrix's first three columns, and their lengths (the axis scales).
void frame_of(const glm::mat4& m, glm::mat3& axes, glm::vec3& scale) {
  const glm::vec3 c0(m[0]);
  const glm::vec3 c1(m[1]);
  const glm::vec3 c2(m[2]);
  scale = {std::sqrt(glm::dot(c0, c0)), std::sqrt(glm::dot(c1, c1)), std::sqrt(glm::dot(c2, c2))};
  const glm::vec3 a0 = scale.x > k_tiny ? c0 / scale.x : glm::vec3(1, 0, 0);
  glm::vec3 a1 = c1 - a0 * glm::dot(a0, c1);
  const float l1 = std::sqrt(glm::dot(a1, a1));
  a1 = l1 > k_tiny ? a1 / l1 : any_perpendicular(a0);
  axes = glm::mat3(a0, a1, glm::cross(a0, a1));
}

float sign_of(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// First entry (t in [0, t_best)) of a ray into a sphere of radius `reach` around `c`.
bool ray_sphere(glm::vec3 start, glm::vec3 motion, glm::vec3 c, float reach, float& t_best) {
  const glm::vec3 o = start - c;
  const float b = glm::dot(o, motion);
  if (b >= 0.0f) return false;
  const float a = glm::dot(motion, motion);
  const float cc = glm::dot(o, o) - reach * reach;
  const float disc = b * b - a * cc;
  if (disc < 0.0f) return false;
  const float t = std::fmax(0.0f, (-b - std::sqrt(disc)) / a);
  if (t >= t_best) return false;
  t_best = t;
  return true;
}

// First entry of a ray into the capsule of radius r around the box edge that runs along axis k
// at the corner signs (si, sj) of the two other axes i and j.
bool ray_edge(glm::vec3 start, glm::vec3 motion, int k, float si, float sj, glm::vec3 half, float r, float& t_best) {
  const int i = (k + 1) % 3;
  const int j = (k + 2) % 3;
  const float oi = start[i] - si * half[i];
  const float oj = start[j] - sj * half[j];
  const float a = motion[i] * motion[i] + motion[j] * motion[j];
  const float c = oi * oi + oj * oj - r * r;
  float end_side = 0.0f;  // which end sphere to try when the side is missed
  if (c <= 0.0f) {
    // Inside the endless cylinder but outside the capsule: only the nearer end can be met.
    end_side = sign_of(start[k]);
  } else {
    if (a <= 0.0f) return false;
    const float b = oi * motion[i] + oj * motion[j];
    if (b >= 0.0f) return false;
    const float disc = b * b - a * c;
    if (disc < 0.0f) return false;
    const float t = (-b - std::sqrt(disc)) / a;
    if (t >= t_best) return false;
    const float along = start[k] + motion[k] * t;
    if (std::fabs(along) <= half[k]) {
      t_best = t;
      return true;
    }
    end_side = sign_of(along);
  }
  glm::vec3 corner;
  corner[i] = si * half[i];
  corner[j] = sj * half[j];
  corner[k] = end_side * half[k];
  return ray_sphere(start, motion, corner, r, t_best);
}

// The outward normal of the box (half extents `half`, local frame) nearest a point outside it.
glm::vec3 local_normal_at(glm::vec3 p, glm::vec3 half) {
  const glm::vec3 cl = glm::clamp(p, -half, half);
  const glm::vec3 d = p - cl;
  const float len = std::sqrt(glm::dot(d, d));
  if (len > k_tiny) return d / len;
  return {0.0f, 1.0f, 0.0f};
}

}  // namespace

WorldShape place_sphere(const glm::mat4& pose, glm::vec3 local_centre, float radius) {
  WorldShape s;
  s.type = ShapeType::sphere;
  glm::vec3 scale;
  frame_of(pose, s.axes, scale);
  s.centre = glm::vec3(pose * glm::vec4(local_centre, 1.0f));
  s.radius = std::fabs(radius) * std::fmax(scale.x, std::fmax(scale.y, scale.z));
  s.half = glm::vec3(s.radius);
  s.extent = glm::vec3(s.radius);
  s.aabb = {s.centre - s.extent, s.centre + s.extent};
  return s;
}

WorldShape place_box(const glm::mat4& pose, glm::vec3 local_centre, glm::vec3 size) {
  WorldShape s;
  s.type = ShapeType::box;
  glm::vec3 scale;
  frame_of(pose, s.axes, scale);
  s.centre = glm::vec3(pose * glm::vec4(local_centre, 1.0f));
  s.half = glm::abs(size) * 0.5f * scale;
  s.extent = glm::abs(s.axes[0]) * s.half.x + glm::abs(s.axes[1]) * s.half.y + glm::abs(s.axes[2]) * s.half.z;
  s.aabb = {s.centre - s.extent, s.centre + s.extent};
  return s;
}

SphereContact sphere_box_contact(glm::vec3 centre, float radius, const WorldShape& box) {
  const glm::vec3 q = to_box_frame(box, centre);
  const glm::vec3& h = box.half;
  int outside = 0;
  int axis = 0;
  for (int i = 0; i < 3; ++i) {
    if (q[i] > h[i] || q[i] < -h[i]) {
      ++outside;
      axis = i;
    }
  }
  SphereContact c;
  if (outside <= 1) {
    if (outside == 0) {
      // Centre inside: leave through the nearest face.
      float best = h[0] - std::fabs(q[0]);
      axis = 0;
      for (int i = 1; i < 3; ++i) {
        const float d = h[i] - std::fabs(q[i]);
        if (d < best) {
          best = d;
          axis = i;
        }
      }
    }
    const float s = sign_of(q[axis]);
    c.normal = box.axes[axis] * s;
    c.distance = s * q[axis] - h[axis] - radius;
    glm::vec3 face = q;
    face[axis] = s * h[axis];
    c.point = box.centre + box.axes * face;
    return c;
  }
  const glm::vec3 cl = glm::clamp(q, -h, h);
  const glm::vec3 d = q - cl;
  const float len = std::sqrt(glm::dot(d, d));
  c.normal = box.axes * (d / len);
  c.distance = len - radius;
  c.point = box.centre + box.axes * cl;
  return c;
}

SphereContact sphere_sphere_contact(glm::vec3 centre, float radius, glm::vec3 other_centre, float other_radius) {
  const glm::vec3 d = centre - other_centre;
  const float len = std::sqrt(glm::dot(d, d));
  SphereContact c;
  c.normal = len > k_tiny ? d / len : glm::vec3(0.0f, 1.0f, 0.0f);
  c.distance = len - radius - other_radius;
  c.point = other_centre + c.normal * other_radius;
  return c;
}

bool boxes_overlap(const WorldShape& a, const WorldShape& b) {
  // Separating axes: three faces of each box and the nine edge cross products. A small term in
  // the absolute rotation keeps near-parallel edges from producing a false separation.
  float r[3][3];
  float ar[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = glm::dot(a.axes[i], b.axes[j]);
      ar[i][j] = std::fabs(r[i][j]) + 1e-6f;
    }
  }
  const glm::vec3 t = to_box_frame(a, b.centre);
  const glm::vec3& ea = a.half;
  const glm::vec3& eb = b.half;
  for (int i = 0; i < 3; ++i) {
    const float rb = eb[0] * ar[i][0] + eb[1] * ar[i][1] + eb[2] * ar[i][2];
    if (std::fabs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * ar[0][j] + ea[1] * ar[1][j] + ea[2] * ar[2][j];
    const float tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(tj) > ra + eb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      const float ra = ea[i1] * ar[i2][j] + ea[i2] * ar[i1][j];
      const float rb = eb[j1] * ar[i][j2] + eb[j2] * ar[i][j1];
      const float d = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (std::fabs(d) > ra + rb) return false;
    }
  }
  return true;
}

bool shape_overlaps_sphere(const WorldShape& s, glm::vec3 centre, float radius) {
  if (s.type == ShapeType::sphere) {
    const glm::vec3 d = centre - s.centre;
    const float reach = radius + s.radius;
    return glm::dot(d, d) <= reach * reach;
  }
  const glm::vec3 q = to_box_frame(s, centre);
  const glm::vec3 d = q - glm::clamp(q, -s.half, s.half);
  return glm::dot(d, d) <= radius * radius;
}

bool sweep_sphere_box_local(glm::vec3 start, glm::vec3 motion, float radius, glm::vec3 half, SweepHit& hit) {
  const glm::vec3 cl = glm::clamp(start, -half, half);
  const glm::vec3 diff = start - cl;
  const float d2 = glm::dot(diff, diff);
  if (d2 <= 0.0f) return false;
  const float len_m = std::sqrt(glm::dot(motion, motion));
  const float touch = radius + k_touch_slop;
  if (d2 <= touch * touch) {
    // Already touching: a hit at once when moving inward, nothing when sliding or leaving.
    const glm::vec3 n = local_normal_at(start, half);
    if (glm::dot(motion, n) < -(k_sweep_slop + 1e-3f * len_m)) {
      hit.t = 0.0f;
      hit.normal = n;
      return true;
    }
    return false;
  }
  if (len_m <= 0.0f) return false;

  // Entry into the box grown by the radius on every side.
  float t_enter = 0.0f;
  float t_exit = 1.0f;
  int enter_axis = -1;
  for (int i = 0; i < 3; ++i) {
    const float e = half[i] + radius;
    if (motion[i] == 0.0f) {
      if (start[i] < -e || start[i] > e) return false;
      continue;
    }
    const float inv = 1.0f / motion[i];
    float t1 = (-e - start[i]) * inv;
    float t2 = (e - start[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > t_enter) {
      t_enter = t1;
      enter_axis = i;
    }
    if (t2 < t_exit) t_exit = t2;
    if (t_enter > t_exit) return false;
  }
  const glm::vec3 p = start + motion * t_enter;
  int outside = 0;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(p[i]) > half[i]) ++outside;
  if (outside <= 1 && enter_axis >= 0) {
    // Entered over a face: that is the rounded box's surface too.
    hit.t = t_enter;
    hit.normal = glm::vec3(0.0f);
    hit.normal[enter_axis] = sign_of(p[enter_axis]);
    return true;
  }
  // Entered near an edge or a corner: the first of the twelve edge capsules met, if any.
  float t_best = 2.0f;
  bool found = false;
  for (int k = 0; k < 3; ++k)
    for (float si : {-1.0f, 1.0f})
      for (float sj : {-1.0f, 1.0f}) found |= ray_edge(start, motion, k, si, sj, half, radius, t_best);
  if (!found || t_best > 1.0f) return false;
  hit.t = t_best;
  hit.normal = local_normal_at(start + motion * t_best, half);
  return true;
}

bool sweep_sphere_point(glm::vec3 start, glm::vec3 motion, float reach, SweepHit& hit) {
  const float s2 = glm::dot(start, start);
  const float len_m = std::sqrt(glm::dot(motion, motion));
  const float touch = reach + k_touch_slop;
  if (s2 <= touch * touch) {
    if (s2 <= 0.0f) return false;
    const glm::vec3 n = start / std::sqrt(s2);
    if (glm::dot(motion, n) < -(k_sweep_slop + 1e-3f * len_m)) {
      hit.t = 0.0f;
      hit.normal = n;
      return true;
    }
    return false;
  }
  float t = 2.0f;
  if (!ray_sphere(start, motion, glm::vec3(0.0f), reach, t) || t > 1.0f) return false;
  const glm::vec3 p = start + motion * t;
  hit.t = t;
  hit.normal = p / std::sqrt(glm::dot(p, p));
  return true;
}

}  // namespace platform::physics
