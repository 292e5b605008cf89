// The procedural meshes the renderer draws (box, sphere, cylinder, cone, torus, capsule, disc, quad),
// built on the CPU as indexed triangle lists with outward normals.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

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

// How finely curved meshes are divided: high for things that fill a good part of the screen,
// low for small or distant ones (a box or a quad is the same at both).
enum class MeshDetail : std::uint8_t { high, low };
inline constexpr int k_mesh_detail_count = 2;

// Builds the mesh of a kind (sizes in draw_list.h). Triangles wind counter-clockwise as seen from
// outside in the left-handed world, which is the front face once projected.
MeshData build_mesh(MeshKind kind, MeshDetail detail = MeshDetail::high);

}  // namespace platform::render
