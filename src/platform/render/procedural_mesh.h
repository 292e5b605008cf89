// The procedural meshes the renderer draws (box, sphere, cylinder, cone, torus, capsule, disc, quad),
// built on the CPU as indexed triangle lists with outward normals.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/draw_list.h"

namespace platform::render {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;  // three per triangle
  bool double_sided = false;           // flat meshes are seen from both sides
};

// Builds the mesh of a kind (sizes in draw_list.h). Triangles wind counter-clockwise as seen from
// outside in the left-handed world, which is the front face once projected.
MeshData build_mesh(MeshKind kind);

}  // namespace platform::render
