// Materials and mesh renderers, as state: what the game reads and writes (colours by property
// name, per-object copies, shared assignment, the renderer's switch). Drawing them is the
// presentation's job; everything here works without a window.
//
// Materials are shared, reference-counted objects (MaterialRef). A renderer holds one per slot.
// `material()` gives the renderer its own copy of the slot's material the first time it is
// asked and the same copy afterwards, so changing it recolours only this object;
// `shared_material()` is whatever the slot holds, and changing it recolours every renderer that
// holds it. Assigning another material (`set_shared_material`) makes the slot share it, so a
// later `material()` copies that one; assigning the renderer's own copy back keeps it its own. Copies of templates
// (World::instantiate) share the original's materials, and their own `material()` copies them afresh.
//
// The scene's materials table is kept per world in a MaterialLibrary (World::materials()); the
// scene loader fills it before it makes objects, and renderers name their materials from it.
//
// JSON shapes (read by the scene loader through MaterialLibrary::load and the renderer's fields):
//   materials table:  {"PathMat": MATERIAL, "Obstacle": MATERIAL, ...}
//   MATERIAL:         {"color": COLOR, "tintColor": COLOR, "_Emission": COLOR, "texture": "name",
//                      "unlit": false, "transparent": false, "fog": true,
//                      "_GradientBottom": COLOR, "_GradientTop": COLOR}
//                     "color" is the property "_Color" and "tintColor" is "_TintColor" (the two
//                     may also be written by those names); any other key starting with "_" is a
//                     further colour property; every key is optional. Colours default to white.
//                     "fog": false keeps the scene's fog off this material (a backdrop far beyond
//                     the fog's end would otherwise show only the fog colour). "_GradientBottom"
//                     and "_GradientTop" shade the mesh from bottom to top: the surface colour
//                     ("_Color" times "_TintColor") is further multiplied by a blend from the
//                     first at the mesh's local y -0.5 to the second at +0.5 (white, no change,
//                     by default).
//   COLOR:            [r, g, b] or [r, g, b, a] with channels 0 to 1, or "#RRGGBB" / "#RRGGBBAA".
//   MeshRenderer "materials": a list of MATERIAL_USE, one per slot; "material": one MATERIAL_USE
//                     for slot 0.
//   MATERIAL_USE:     "PathMat" (a name in the table: shared with every renderer that names it)
//                     or a MATERIAL object (a material of this renderer alone).
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/core/named_enum.h"

namespace platform::core {

class World;

// The procedural meshes the renderer can draw; each fits the unit box, so an object's scale is
// its size.
enum class MeshKind : std::uint8_t { box, sphere, cylinder, cone, torus, capsule, disc, quad };
inline constexpr EnumName<MeshKind> k_mesh_kind_names[] = {
    {MeshKind::box, "box"},   {MeshKind::sphere, "sphere"}, {MeshKind::cylinder, "cylinder"},
    {MeshKind::cone, "cone"}, {MeshKind::torus, "torus"},   {MeshKind::capsule, "capsule"},
    {MeshKind::disc, "disc"}, {MeshKind::quad, "quad"}};
template <>
struct FieldCodec<MeshKind> : NamedEnumCodec<MeshKind, k_mesh_kind_names> {};

inline constexpr std::string_view k_main_color = "_Color";
inline constexpr std::string_view k_tint_color = "_TintColor";
inline constexpr std::string_view k_gradient_bottom = "_GradientBottom";
inline constexpr std::string_view k_gradient_top = "_GradientTop";

class Material {
 public:
  Material() = default;
  explicit Material(std::string n) : name(std::move(n)) {}

  std::string name;
  std::string texture;       // a sprite name; empty for a plain colour
  bool unlit = false;        // colour as is, no lighting
  bool transparent = false;  // blended with its alpha
  bool fog = true;           // faded into the scene's fog with distance

  // The main colour ("_Color").
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  // The vertical shading ("_GradientBottom", "_GradientTop"; see the top of this file).
  Color gradient_bottom() const { return gradient_bottom_; }
  Color gradient_top() const { return gradient_top_; }
  // A colour property by name. Reading one the material lacks gives transparent black;
  // writing one adds it.
  bool has_color(std::string_view property) const;
  Color get_color(std::string_view property) const;
  void set_color(std::string_view property, Color c);

 private:
  Color color_{1, 1, 1, 1};
  Color tint_{1, 1, 1, 1};
  Color gradient_bottom_{1, 1, 1, 1};
  Color gradient_top_{1, 1, 1, 1};
  std::vector<std::pair<std::string, Color>> extra_;
};

using MaterialRef = std::shared_ptr<Material>;

// Reads COLOR (see the top of this file); returns "" or what is wrong.
std::string color_from_json(const nlohmann::json& j, Color& out);
// Reads MATERIAL into `out` (keys it lacks keep their values); returns "" or what is wrong.
std::string material_from_json(const nlohmann::json& j, Material& out);

// The materials of a world's scene, by name.
class MaterialLibrary {
 public:
  // The material of that name, or an empty reference.
  MaterialRef find(const std::string& name) const;
  // Adds a material, or replaces the one of that name (renderers holding the old one keep it).
  MaterialRef define(Material m);
  // Reads a materials table; stops at the first bad entry and returns what is wrong with it.
  std::string load(const nlohmann::json& table);
  void clear() { by_name_.clear(); }
  std::size_t size() const { return by_name_.size(); }

 private:
  std::unordered_map<std::string, MaterialRef> by_name_;
};

// Reads MATERIAL_USE: a name from the world's library or an inline material.
std::string material_use_from_json(World& world, const nlohmann::json& j, MaterialRef& out);

// The material slots of a renderer, with the per-object copy rule above. Copying the slots
// (a copy of a template) shares the materials but not the ownership of copies.
class MaterialSlots {
 public:
  MaterialSlots() = default;
  MaterialSlots(const MaterialSlots& other) : slots_(other.slots_), made_(other.slots_.size(), nullptr) {}
  MaterialSlots& operator=(const MaterialSlots&) = delete;

  std::size_t size() const { return slots_.size(); }
  // The slot's material as it is (maybe empty); empty for a slot beyond the list.
  const MaterialRef& shared(std::size_t slot) const;
  // Shares `m` in the slot, growing the list to reach it.
  void set_shared(std::size_t slot, MaterialRef m);
  void assign(std::vector<MaterialRef> materials);
  // This renderer's own copy of the slot's material, made on the first call (a slot without a
  // material gets a new white one). Null for a slot beyond the list, except slot 0, which is
  // always there. Valid until the slot is assigned again.
  Material* instance(std::size_t slot);

 private:
  std::vector<MaterialRef> slots_;
  std::vector<const Material*> made_;  // the copy this renderer made per slot, if it still holds it
};

// A procedural mesh drawn with its materials (slot 0 colours the whole mesh; further slots are
// for models whose parts the game recolours by index). `enabled` switches the drawing.
class MeshRenderer final : public Component {
 public:
  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer& other) = default;

  MeshKind mesh = MeshKind::box;
  bool cast_shadows = true;

  // The per-object copy of a slot's material (see the top of this file).
  Material* material(std::size_t slot = 0) { return materials_.instance(slot); }
  const MaterialRef& shared_material(std::size_t slot = 0) const { return materials_.shared(slot); }
  void set_shared_material(MaterialRef m, std::size_t slot = 0) { materials_.set_shared(slot, std::move(m)); }
  // Assigning a material is sharing it, as with set_shared_material.
  void set_material(MaterialRef m, std::size_t slot = 0) { set_shared_material(std::move(m), slot); }
  std::size_t material_count() const { return materials_.size(); }
  MaterialSlots& material_slots() { return materials_; }
  const MaterialSlots& material_slots() const { return materials_; }

  // The main colour of slot 0's material as it stands (white without a material); reading it
  // makes no copy.
  Color color() const;

 private:
  MaterialSlots materials_;
};

}  // namespace platform::core
