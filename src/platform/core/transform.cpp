// Transform maths: local values, lazily cached world matrix, Euler conversion.
#include "platform/core/transform.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/object.h"

namespace platform::core {

namespace {

// a * b, exactly as glm computes it: each column of the product is a's columns times that
// column of b's values, summed first to last, so the bits are the same. Four lanes at once
// where the processor has them: the world matrices of the scrolling track are the frame's
// most frequent product.
glm::mat4 multiply(const glm::mat4& a, const glm::mat4& b) {
#if defined(__SSE2__)
  static_assert(sizeof(glm::mat4) == 16 * sizeof(float));
  const __m128 a0 = _mm_loadu_ps(&a[0][0]), a1 = _mm_loadu_ps(&a[1][0]), a2 = _mm_loadu_ps(&a[2][0]),
               a3 = _mm_loadu_ps(&a[3][0]);
  glm::mat4 out;
  for (int c = 0; c < 4; ++c) {
    const __m128 sum01 = _mm_add_ps(_mm_mul_ps(a0, _mm_set1_ps(b[c][0])), _mm_mul_ps(a1, _mm_set1_ps(b[c][1])));
    const __m128 sum =
        _mm_add_ps(_mm_add_ps(sum01, _mm_mul_ps(a2, _mm_set1_ps(b[c][2]))), _mm_mul_ps(a3, _mm_set1_ps(b[c][3])));
    _mm_storeu_ps(&out[c][0], sum);
  }
  return out;
#else
  return a * b;
#endif
}

float normalise_degrees(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d >= 359.9999f) d = 0.0f;
  return d + 0.0f;  // no negative zero
}
}  // namespace

glm::quat quat_from_euler(glm::vec3 deg) {
  const glm::vec3 r = glm::radians(deg);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 euler_from_quat(glm::quat q) {
  // m = Ry * Rx * Rz; glm indexes [column][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  // The angles are taken in double and rounded once: the float asin and atan2 of the desktop's C
  // library and the page's differ in their last bit, the double ones rounded to float do not.
  const auto asin = [](float v) { return static_cast<float>(std::asin(static_cast<double>(v))); };
  const auto atan2 = [](float a, float b) {
    return static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)));
  };
  const float x = asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = atan2(m[2][0], m[2][2]);
    z = atan2(m[0][1], m[1][1]);
  } else {
    // Looking straight up or down: the roll folds into the turn, as common engines report it.
    z = 0.0f;
    y = atan2(-m[0][2], m[0][0]);
  }
  return {normalise_degrees(glm::degrees(x)), normalise_degrees(glm::degrees(y)), normalise_degrees(glm::degrees(z))};
}

const Transform* Transform::parent_transform() const {
  return owner_->parent() ? &owner_->parent()->transform() : nullptr;
}

void Transform::mark_dirty() {
  ++version_;
  if (dirty_) return;  // a dirty transform's descendants are dirty already
  dirty_ = true;
  for (auto* c : owner_->children()) c->transform().mark_dirty();
}

void Transform::set_local_position(glm::vec3 p) {
  local_position_ = p;
  local_dirty_ = true;
  mark_dirty();
}
void Transform::set_local_rotation(glm::quat q) {
  local_rotation_ = q;
  local_dirty_ = true;
  mark_dirty();
}
void Transform::set_local_scale(glm::vec3 s) {
  local_scale_ = s;
  local_dirty_ = true;
  mark_dirty();
}
glm::vec3 Transform::local_euler_angles() const { return euler_from_quat(local_rotation_); }
void Transform::set_local_euler_angles(glm::vec3 d) { set_local_rotation(quat_from_euler(d)); }

const glm::mat4& Transform::recompute_world() const {
  if (local_dirty_) {
    local_ = multiply(multiply(glm::translate(glm::mat4(1.0f), local_position_), glm::mat4_cast(local_rotation_)),
                      glm::scale(glm::mat4(1.0f), local_scale_));
    local_dirty_ = false;
  }
  const Transform* p = parent_transform();
  world_ = p ? multiply(p->local_to_world(), local_) : local_;
  dirty_ = false;
  return world_;
}

const glm::mat4& Transform::world_to_local() const {
  const glm::mat4& m = local_to_world();
  // A change of this transform or of an ancestor bumps the version of a clean transform.
  if (!inverse_valid_ || inverse_version_ != version_) {
    inverse_ = glm::inverse(m);
    inverse_version_ = version_;
    inverse_valid_ = true;
  }
  return inverse_;
}

glm::vec3 Transform::position() const { return glm::vec3(local_to_world()[3]); }

glm::quat Transform::rotation() const {
  const Transform* p = parent_transform();
  return p ? p->rotation() * local_rotation_ : local_rotation_;
}

glm::vec3 Transform::lossy_scale() const {
  const Transform* p = parent_transform();
  return p ? p->lossy_scale() * local_scale_ : local_scale_;
}

void Transform::set_position(glm::vec3 p) {
  const Transform* parent = parent_transform();
  set_local_position(parent ? parent->inverse_transform_point(p) : p);
}

void Transform::set_rotation(glm::quat q) {
  const Transform* parent = parent_transform();
  set_local_rotation(parent ? glm::inverse(parent->rotation()) * q : q);
}

glm::vec3 Transform::euler_angles() const { return euler_from_quat(rotation()); }
void Transform::set_euler_angles(glm::vec3 d) { set_rotation(quat_from_euler(d)); }

void Transform::translate(glm::vec3 delta, bool self_space) {
  set_position(position() + (self_space ? rotation() * delta : delta));
}

void Transform::rotate(glm::vec3 degrees, bool self_space) {
  const glm::quat r = quat_from_euler(degrees);
  if (self_space)
    set_local_rotation(local_rotation_ * r);
  else
    set_rotation(r * rotation());
}

}  // namespace platform::core
