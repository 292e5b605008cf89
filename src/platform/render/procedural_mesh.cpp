// Procedural meshes: surfaces of revolution about y for the round kinds, flat faces for the rest.
#include "platform/render/procedural_mesh.h"

#include <cmath>

namespace platform::render {
namespace {

constexpr float k_pi = 3.14159265358979f;

struct ProfilePoint {
  float radius;
  float y;
  glm::vec2 normal;  // (radial, y) component of the surface normal
};

std::uint16_t add_vertex(MeshData& mesh, const glm::vec3& p, const glm::vec3& n) {
  mesh.vertices.push_back({p, glm::normalize(n)});
  return static_cast<std::uint16_t>(mesh.vertices.size() - 1);
}

void add_triangle(MeshData& mesh, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// Sweeps a profile of rings around y; consecutive profile points are joined by a band of quads.
void revolve(MeshData& mesh, const std::vector<ProfilePoint>& profile, int segments) {
  const auto base = static_cast<std::uint16_t>(mesh.vertices.size());
  for (const ProfilePoint& p : profile) {
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * k_pi * static_cast<float>(s) / static_cast<float>(segments);
      const float c = std::cos(a);
      const float sn = std::sin(a);
      add_vertex(mesh, {p.radius * c, p.y, p.radius * sn}, {p.normal.x * c, p.normal.y, p.normal.x * sn});
    }
  }
  const int ring = segments + 1;
  for (std::size_t r = 0; r + 1 < profile.size(); ++r) {
    for (int s = 0; s < segments; ++s) {
      const auto i0 = static_cast<std::uint16_t>(base + r * ring + s);
      const auto i1 = static_cast<std::uint16_t>(i0 + 1);
      const auto i2 = static_cast<std::uint16_t>(i0 + ring);
      const auto i3 = static_cast<std::uint16_t>(i2 + 1);
      // A band between two rings of the same point (a pole) would give degenerate triangles.
      if (profile[r].radius > 0.0f) add_triangle(mesh, i0, i1, i2);
      if (profile[r + 1].radius > 0.0f) add_triangle(mesh, i1, i3, i2);
    }
  }
}

void add_cap(MeshData& mesh, float y, float radius, float normal_y, int segments) {
  const auto centre = add_vertex(mesh, {0.0f, y, 0.0f}, {0.0f, normal_y, 0.0f});
  const auto first = static_cast<std::uint16_t>(mesh.vertices.size());
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * k_pi * static_cast<float>(s) / static_cast<float>(segments);
    add_vertex(mesh, {radius * std::cos(a), y, radius * std::sin(a)}, {0.0f, normal_y, 0.0f});
  }
  for (int s = 0; s < segments; ++s) {
    add_triangle(mesh, centre, static_cast<std::uint16_t>(first + s), static_cast<std::uint16_t>(first + s + 1));
  }
}

void add_face(MeshData& mesh, const glm::vec3& n, const glm::vec3& u, const glm::vec3& v) {
  const glm::vec3 c = n * 0.5f;
  const auto a = add_vertex(mesh, c - u * 0.5f - v * 0.5f, n);
  const auto b = add_vertex(mesh, c + u * 0.5f - v * 0.5f, n);
  const auto d = add_vertex(mesh, c + u * 0.5f + v * 0.5f, n);
  const auto e = add_vertex(mesh, c - u * 0.5f + v * 0.5f, n);
  add_triangle(mesh, a, b, d);
  add_triangle(mesh, a, d, e);
}

// Sets every triangle's order from its normals: in the left-handed world a triangle faces the
// viewer (counter-clockwise on screen) when the cross product of its edges points away from its
// outward normal. Deriving the order keeps the builders above free of winding bookkeeping.
void orient_triangles(MeshData& mesh) {
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const MeshVertex& a = mesh.vertices[mesh.indices[t]];
    const MeshVertex& b = mesh.vertices[mesh.indices[t + 1]];
    const MeshVertex& c = mesh.vertices[mesh.indices[t + 2]];
    const glm::vec3 edge_cross = glm::cross(b.position - a.position, c.position - a.position);
    if (glm::dot(edge_cross, a.normal + b.normal + c.normal) > 0.0f) {
      std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    }
  }
}

std::vector<ProfilePoint> sphere_profile(float radius, float centre_y, float from, float to, int rings) {
  // from/to: polar angle from the bottom pole (0) to the top pole (pi)
  std::vector<ProfilePoint> profile;
  for (int r = 0; r <= rings; ++r) {
    const float phi = from + (to - from) * static_cast<float>(r) / static_cast<float>(rings);
    const float s = std::sin(phi);
    const float c = -std::cos(phi);
    profile.push_back({radius * s, centre_y + radius * c, {s, c}});
  }
  return profile;
}

}  // namespace

MeshData build_mesh(MeshKind kind, MeshDetail detail) {
  MeshData mesh;
  const bool low = detail == MeshDetail::low;
  const int k_segments = low ? 16 : 32;  // multiples of 4 reach the full width on both axes
  switch (kind) {
    case MeshKind::box:
      add_face(mesh, {1, 0, 0}, {0, 0, 1}, {0, 1, 0});
      add_face(mesh, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
      add_face(mesh, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});
      add_face(mesh, {0, -1, 0}, {1, 0, 0}, {0, 0, 1});
      add_face(mesh, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
      add_face(mesh, {0, 0, -1}, {1, 0, 0}, {0, 1, 0});
      break;
    case MeshKind::sphere:
      revolve(mesh, sphere_profile(0.5f, 0.0f, 0.0f, k_pi, low ? 10 : 20), k_segments);
      break;
    case MeshKind::cylinder:
      revolve(mesh, {{0.5f, -0.5f, {1, 0}}, {0.5f, 0.5f, {1, 0}}}, k_segments);
      add_cap(mesh, 0.5f, 0.5f, 1.0f, k_segments);
      add_cap(mesh, -0.5f, 0.5f, -1.0f, k_segments);
      break;
    case MeshKind::cone: {
      // The slope normal of a cone with radius 0.5 and height 1: (1, 0.5) normalised.
      const glm::vec2 n = glm::normalize(glm::vec2(1.0f, 0.5f));
      revolve(mesh, {{0.5f, -0.5f, n}, {0.0f, 0.5f, n}}, k_segments);
      add_cap(mesh, -0.5f, 0.5f, -1.0f, k_segments);
      break;
    }
    case MeshKind::torus: {
      constexpr float k_major = 0.375f;
      constexpr float k_minor = 0.125f;
      const int k_tube = low ? 8 : 16;
      for (int i = 0; i < k_tube; ++i) {
        const float a0 = 2.0f * k_pi * static_cast<float>(i) / static_cast<float>(k_tube);
        const float a1 = 2.0f * k_pi * static_cast<float>(i + 1) / static_cast<float>(k_tube);
        // Each band of the tube is a short surface of revolution between two tube angles.
        revolve(mesh,
                {{k_major + k_minor * std::cos(a0), k_minor * std::sin(a0), {std::cos(a0), std::sin(a0)}},
                 {k_major + k_minor * std::cos(a1), k_minor * std::sin(a1), {std::cos(a1), std::sin(a1)}}},
                k_segments);
      }
      break;
    }
    case MeshKind::capsule: {
      auto profile = sphere_profile(0.25f, -0.25f, 0.0f, 0.5f * k_pi, low ? 4 : 8);
      auto top = sphere_profile(0.25f, 0.25f, 0.5f * k_pi, k_pi, low ? 4 : 8);
      profile.insert(profile.end(), top.begin(), top.end());
      revolve(mesh, profile, k_segments);
      break;
    }
    case MeshKind::disc:
      add_cap(mesh, 0.0f, 0.5f, 1.0f, k_segments);
      mesh.double_sided = true;
      break;
    case MeshKind::quad:
      add_face(mesh, {0, 0, -1}, {1, 0, 0}, {0, 1, 0});
      // The face helper puts it at z = -0.5; the quad lies at z = 0.
      for (MeshVertex& v : mesh.vertices) v.position.z = 0.0f;
      mesh.double_sided = true;
      break;
  }
  orient_triangles(mesh);
  return mesh;
}

}  // namespace platform::render
