// The transform of a scene object: local position, rotation and scale relative to the parent,
// with world values derived lazily and cached behind a dirty flag.
//
// Coordinates: x to the right, y up, z forward (left-handed, as on common mobile engines).
// Euler angles are in degrees and apply z first, then x, then y (rotation = Ry * Rx * Rz), and
// read back normalised to [0, 360).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform::core {

class Object;

class Transform {
 public:
  explicit Transform(Object& owner) : owner_(&owner) {}

  glm::vec3 local_position() const { return local_position_; }
  glm::quat local_rotation() const { return local_rotation_; }
  glm::vec3 local_scale() const { return local_scale_; }
  void set_local_position(glm::vec3 p);
  void set_local_rotation(glm::quat q);
  void set_local_scale(glm::vec3 s);
  glm::vec3 local_euler_angles() const;
  void set_local_euler_angles(glm::vec3 degrees);

  glm::vec3 position() const;
  glm::quat rotation() const;
  // The world scale as a vector (exact without rotated, non-uniformly scaled parents).
  glm::vec3 lossy_scale() const;
  void set_position(glm::vec3 p);
  void set_rotation(glm::quat q);
  glm::vec3 euler_angles() const;
  void set_euler_angles(glm::vec3 degrees);

  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

  // Moves by `delta` in world space (or along the object's own axes when `self_space`).
  void translate(glm::vec3 delta, bool self_space = false);
  // Turns by Euler degrees about the object's own axes (or world axes when `!self_space`).
  void rotate(glm::vec3 degrees, bool self_space = true);

  const glm::mat4& local_to_world() const { return dirty_ ? recompute_world() : world_; }
  // The inverse of local_to_world(), kept until the world matrix changes: moving a child of a
  // still parent each frame (the scrolling track) needs the parent's inverse every time.
  const glm::mat4& world_to_local() const;
  glm::vec3 transform_point(glm::vec3 local) const { return glm::vec3(local_to_world() * glm::vec4(local, 1)); }
  glm::vec3 inverse_transform_point(glm::vec3 world) const { return glm::vec3(world_to_local() * glm::vec4(world, 1)); }

  // Marks this transform and every descendant as needing new world values.
  void mark_dirty();
  // A counter bumped whenever the world matrix may have changed; systems compare it to skip work.
  unsigned version() const { return version_; }

 private:
  friend class World;
  friend class Object;
  const Transform* parent_transform() const;
  const glm::mat4& recompute_world() const;

  Object* owner_;
  glm::vec3 local_position_{0.0f};
  glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale_{1.0f};
  // The local matrix is kept apart from the world one: a scrolling track piece moves each frame,
  // and its parts then need only one product with the piece's new matrix, not their own again.
  mutable glm::mat4 local_{1.0f};
  mutable glm::mat4 world_{1.0f};
  mutable glm::mat4 inverse_{1.0f};
  mutable bool local_dirty_ = true;
  mutable bool dirty_ = true;
  // inverse_ is the world matrix's inverse while its version is the transform's version.
  mutable bool inverse_valid_ = false;
  mutable unsigned inverse_version_ = 0;
  unsigned version_ = 0;
};

// Euler helpers in the convention above.
glm::quat quat_from_euler(glm::vec3 degrees);
glm::vec3 euler_from_quat(glm::quat q);

}  // namespace platform::core
