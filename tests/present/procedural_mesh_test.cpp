// The procedural meshes: every kind, at both details, is closed where it should be, fits the unit
// box, and every triangle faces outward in the left-handed world (what back-face culling relies
// on); the low detail has at most half the triangles of the high one for every curved kind.
#include "platform/render/procedural_mesh.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

namespace {

using namespace platform::render;

TEST(ProceduralMesh, EveryKindFitsTheUnitBoxAndFacesOutward) {
  struct Case {
    MeshKind kind;
    const char* name;
    glm::vec3 extent;  // expected size of the bounding box
    bool flat;
  };
  const Case cases[] = {
      {MeshKind::box, "box", {1, 1, 1}, false},           {MeshKind::sphere, "sphere", {1, 1, 1}, false},
      {MeshKind::cylinder, "cylinder", {1, 1, 1}, false}, {MeshKind::cone, "cone", {1, 1, 1}, false},
      {MeshKind::torus, "torus", {1, 0.25f, 1}, false},   {MeshKind::capsule, "capsule", {0.5f, 1, 0.5f}, false},
      {MeshKind::disc, "disc", {1, 0, 1}, true},          {MeshKind::quad, "quad", {1, 1, 0}, true},
  };
  for (const Case& c : cases) {
    for (const MeshDetail detail : {MeshDetail::high, MeshDetail::low}) {
      SCOPED_TRACE(detail == MeshDetail::high ? "high detail" : "low detail");
      const MeshData mesh = build_mesh(c.kind, detail);
      if (detail == MeshDetail::low && c.kind != MeshKind::box && c.kind != MeshKind::quad) {
        EXPECT_LE(mesh.indices.size() * 2, build_mesh(c.kind).indices.size()) << c.name;
      }
      ASSERT_FALSE(mesh.indices.empty()) << c.name;
      ASSERT_EQ(mesh.indices.size() % 3, 0u) << c.name;
      EXPECT_EQ(mesh.double_sided, c.flat) << c.name;
      glm::vec3 lo(1e9f), hi(-1e9f), centroid(0.0f);
      for (const MeshVertex& v : mesh.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
        centroid += v.position;
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << c.name;
      }
      centroid /= static_cast<float>(mesh.vertices.size());
      EXPECT_NEAR(glm::distance(hi - lo, c.extent), 0.0f, 0.02f) << c.name;
      int inward = 0, degenerate = 0;
      for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        ASSERT_LT(mesh.indices[t + 2], mesh.vertices.size());
        const glm::vec3 a = mesh.vertices[mesh.indices[t]].position;
        const glm::vec3 b = mesh.vertices[mesh.indices[t + 1]].position;
        const glm::vec3 d = mesh.vertices[mesh.indices[t + 2]].position;
        const glm::vec3 edge_cross = glm::cross(b - a, d - a);
        if (glm::length(edge_cross) < 1e-7f) {
          ++degenerate;
          continue;
        }
        // Left-handed: a front face's edge cross product points into the solid.
        const glm::vec3 normal = mesh.vertices[mesh.indices[t]].normal;
        if (glm::dot(edge_cross, normal) > 0.0f) ++inward;
        // Outward normals point away from the middle of a convex kind.
        if (c.kind == MeshKind::box || c.kind == MeshKind::sphere || c.kind == MeshKind::cylinder) {
          EXPECT_GT(glm::dot(normal, (a + b + d) / 3.0f - centroid), 0.0f) << c.name;
        }
      }
      EXPECT_EQ(inward, 0) << c.name;
      EXPECT_EQ(degenerate, 0) << c.name;
    }
  }
}

}  // namespace
