// Materials, the per-world material library and mesh renderers (state only).
#include "platform/core/renderer.h"

#include <nlohmann/json.hpp>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::core {

// Keeps materials as shared objects, builds them from scene JSON and manages the slots through
// which a mesh renderer uses them. Each world creates its library on first request. Names in JSON
// are looked up there at once, so the materials table must be loaded before anything refers to it
// by name; an inline object makes a material outside the library. A slot shares its material until
// instance() swaps in a copy of its own, after which edits no longer reach other users.
MaterialLibrary& World::materials() {
  if (!materials_) materials_ = std::make_shared<MaterialLibrary>();
  return *materials_;
}

// ---- Material ---------------------------------------------------------------------------------

bool Material::has_color(std::string_view property) const {
  if (property == k_main_color || property == k_tint_color || property == k_gradient_bottom ||
      property == k_gradient_top)
    return true;
  for (auto& [n, c] : extra_)
    if (n == property) return true;
  return false;
}

Color Material::get_color(std::string_view property) const {
  if (property == k_main_color) return color_;
  if (property == k_tint_color) return tint_;
  if (property == k_gradient_bottom) return gradient_bottom_;
  if (property == k_gradient_top) return gradient_top_;
  for (auto& [n, c] : extra_)
    if (n == property) return c;
  // An unknown property reads as transparent black; has_color() tells that apart from a stored
  // colour of the same value.
  return Color{0, 0, 0, 0};
}

void Material::set_color(std::string_view property, Color c) {
  if (property == k_main_color) {
    color_ = c;
  } else if (property == k_tint_color) {
    tint_ = c;
  } else if (property == k_gradient_bottom) {
    gradient_bottom_ = c;
  } else if (property == k_gradient_top) {
    gradient_top_ = c;
  } else {
    // A name outside the four built-in ones is updated in place or appended, so setting it twice
    // does not add a second entry.
    for (auto& [n, x] : extra_)
      if (n == property) {
        x = c;
        return;
      }
    extra_.emplace_back(std::string(property), c);
  }
}

namespace {

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

// Both forms collect channels in a local array and write out last, so an error leaves out
// unchanged.
std::string color_from_json(const nlohmann::json& j, Color& out) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
      return "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + s + "\"";
    float ch[4] = {0, 0, 0, 1};
    // i = 0, 2, 4 reads the digit pairs at characters 1, 3 and 5 into channels 0, 1 and 2.
    // "#FF8000" gives 1, 128/255 (about 0.502) and 0, with alpha left at 1.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
      const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
      if (hi < 0 || lo < 0) return "bad hex digits in colour \"" + s + "\"";
      ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {ch[0], ch[1], ch[2], ch[3]};
    return "";
  }
  if (!j.is_array() || (j.size() != 3 && j.size() != 4))
    return "expected a colour [r, g, b] or [r, g, b, a], got " + j.dump();
  float ch[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return "expected colour channels as numbers, got " + j.dump();
    // Array channels are taken as they stand, neither scaled nor clamped, so values above 1 pass
    // through.
    ch[i] = j[i].get<float>();
  }
  out = {ch[0], ch[1], ch[2], ch[3]};
  return "";
}

// Keys are applied one by one, so an error can leave out partly filled. Both callers parse into a
// local Material and drop it on failure.
std::string material_from_json(const nlohmann::json& j, Material& out) {
  if (!j.is_object()) return "expected a material object, got " + j.dump();
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "texture") {
      if (!it->is_string()) return "\"texture\" expects a sprite name";
      out.texture = it->get<std::string>();
    } else if (key == "unlit" || key == "transparent" || key == "fog") {
      if (!it->is_boolean()) return "\"" + key + "\" expects true or false";
      (key == "unlit" ? out.unlit : key == "transparent" ? out.transparent : out.fog) = it->get<bool>();
    } else if (key == "color" || key == "tintColor" || (!key.empty() && key[0] == '_')) {
      Color c;
      auto err = color_from_json(*it, c);
      if (!err.empty()) return "\"" + key + "\": " + err;
      // The two plain keys are aliases for built-in properties; a key starting with an underscore
      // is used unchanged as the property name.
      const std::string_view property = key == "color" ? k_main_color : key == "tintColor" ? k_tint_color : key;
      out.set_color(property, c);
    } else if (key != "name") {
      return "unknown material key \"" + key + "\"";
    }
  }
  return "";
}

MaterialRef MaterialLibrary::find(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? MaterialRef() : it->second;
}

MaterialRef MaterialLibrary::define(Material m) {
  auto ref = std::make_shared<Material>(std::move(m));
  // Redefining a name replaces the library's entry, while holders of the earlier reference keep
  // the earlier material.
  by_name_[ref->name] = ref;
  return ref;
}

// Loading stops at the first bad entry; the materials defined before it stay in the library.
std::string MaterialLibrary::load(const nlohmann::json& table) {
  if (!table.is_object()) return "the materials table must be an object of named materials";
  for (auto it = table.begin(); it != table.end(); ++it) {
    Material m(it.key());
    auto err = material_from_json(*it, m);
    if (!err.empty()) return "material \"" + it.key() + "\": " + err;
    define(std::move(m));
  }
  return "";
}

// Null empties the reference, a string shares the library's material, and an object creates a
// separate one. An unknown name leaves out empty as well as returning an error.
std::string material_use_from_json(World& world, const nlohmann::json& j, MaterialRef& out) {
  if (j.is_null()) return out = {}, "";
  if (j.is_string()) {
    out = world.materials().find(j.get<std::string>());
    if (!out) return "no material \"" + j.get<std::string>() + "\" in the materials table";
    return "";
  }
  Material m;
  auto err = material_from_json(j, m);
  if (!err.empty()) return err;
  out = std::make_shared<Material>(std::move(m));
  return "";
}

// ---- Material slots ---------------------------------------------------------------------------

const MaterialRef& MaterialSlots::shared(std::size_t slot) const {
  static const MaterialRef none;
  return slot < slots_.size() ? slots_[slot] : none;
}

void MaterialSlots::set_shared(std::size_t slot, MaterialRef m) {
  // slots_ and made_ must keep the same length, since they are indexed together. made_ holds raw
  // addresses just to recognise copies made by instance(); ownership stays with slots_.
  if (slot >= slots_.size()) {
    slots_.resize(slot + 1);
    made_.resize(slot + 1, nullptr);
  }
  // Handing a renderer back its own copy keeps it its own.
  if (m.get() != made_[slot]) made_[slot] = nullptr;
  slots_[slot] = std::move(m);
}

void MaterialSlots::assign(std::vector<MaterialRef> materials) {
  slots_ = std::move(materials);
  // Every slot counts as shared after this, so the next instance() call on a filled slot copies
  // its material again.
  made_.assign(slots_.size(), nullptr);
}

Material* MaterialSlots::instance(std::size_t slot) {
  if (slot >= slots_.size()) {
    // Slot 0 is created on demand, so a renderer without materials can still be given one; any
    // other slot past the end yields nullptr.
    if (slot != 0) return nullptr;
    slots_.resize(1);
    made_.resize(1, nullptr);
  }
  MaterialRef& m = slots_[slot];
  if (!m) {
    m = std::make_shared<Material>("Default");
    made_[slot] = m.get();
  } else if (made_[slot] != m.get()) {
    // With "Stone" in the slot, the first call puts in a copy named "Stone (Instance)" and records
    // its address; the next call finds the addresses equal and returns the same copy.
    auto copy = std::make_shared<Material>(*m);
    copy->name += " (Instance)";
    m = std::move(copy);
    made_[slot] = m.get();
  }
  return m.get();
}

// ---- Mesh renderer ----------------------------------------------------------------------------

Color MeshRenderer::color() const {
  // Reading goes through shared(), so asking for the colour does not create a copy. An empty slot
  // reads as opaque white.
  const auto& m = materials_.shared(0);
  return m ? m->color() : Color{1, 1, 1, 1};
}

namespace {

Value material_names(const MaterialSlots& slots) {
  ValueList names;
  // Empty slots are listed as empty names, so positions in the list match slot numbers.
  for (std::size_t i = 0; i < slots.size(); ++i) names.emplace_back(slots.shared(i) ? slots.shared(i)->name : "");
  return Value(std::move(names));
}

}  // namespace

}  // namespace platform::core

using platform::core::MeshRenderer;

TAPDRIFT_CLASS(platform::core::MeshRenderer, "MeshRenderer", platform::core::Component) {
  using namespace platform::core;
  c.field("mesh", &MeshRenderer::mesh);
  c.field("castShadows", &MeshRenderer::cast_shadows);
  c.json_field(
      "materials",
      [](MeshRenderer& r, const nlohmann::json& j) -> std::string {
        if (!j.is_array()) return "\"materials\" expects a list of material names or materials";
        // The whole list is resolved before assign(), so one bad entry leaves the renderer's
        // current materials in place.
        std::vector<MaterialRef> list(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
          auto err = material_use_from_json(r.world(), j[i], list[i]);
          if (!err.empty()) return "slot " + std::to_string(i) + ": " + err;
        }
        r.material_slots().assign(std::move(list));
        return "";
      },
      [](const MeshRenderer& r) { return material_names(r.material_slots()); });
  c.json_field(
      "material",
      [](MeshRenderer& r, const nlohmann::json& j) -> std::string {
        MaterialRef m;
        auto err = material_use_from_json(r.world(), j, m);
        if (err.empty()) r.set_shared_material(std::move(m), 0);
        return err;
      },
      [](const MeshRenderer& r) { return Value(r.shared_material(0) ? r.shared_material(0)->name : std::string()); });
  // The console's colour is the main colour of this object's own material.
  c.property<Color>(
      "color", [](const MeshRenderer& r) { return r.color(); },
      [](MeshRenderer& r, const Color& col) { r.material()->set_color(col); });
}
