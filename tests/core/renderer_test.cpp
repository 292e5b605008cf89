// Materials and renderers: per-object copies against shared materials, the scene's materials
// table, copies of templates, the renderer's scene fields; and the main-camera lookup.
#include "platform/core/renderer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/core/camera.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"

using namespace platform::core;
using nlohmann::json;

namespace {

constexpr Color k_red{1, 0, 0, 1};
constexpr Color k_blue{0, 0, 1, 1};
constexpr Color k_white{1, 1, 1, 1};

MeshRenderer* renderer(World& w, const char* name, MaterialRef m) {
  auto* r = w.create_object(name)->add_component<MeshRenderer>();
  r->set_shared_material(std::move(m));
  return r;
}

std::string set_json(Component& c, const char* field, const json& j) {
  return c.class_info().find_field(field)->set_json(&c, j);
}

}  // namespace

TEST(Materials, OwnCopyRecoloursOneObjectSharedRecoloursAll) {
  World w;
  MaterialRef path = w.materials().define(Material("Path"));
  auto* a = renderer(w, "a", path);
  auto* b = renderer(w, "b", path);
  auto* c = renderer(w, "c", path);

  Material* own = a->material();
  EXPECT_EQ(a->material(), own);  // made once
  EXPECT_NE(own, path.get());
  own->set_color(k_red);
  EXPECT_EQ(b->color(), k_white);
  EXPECT_EQ(path->color(), k_white);

  c->shared_material()->set_color(k_blue);  // the shared one: everyone but the copy follows
  EXPECT_EQ(b->color(), k_blue);
  EXPECT_EQ(path->color(), k_blue);
  EXPECT_EQ(a->color(), k_red);

  // The track's way: the first segment's own copy becomes everyone's shared material, and
  // stays the first segment's own, so recolouring it reaches every segment.
  MaterialRef track = a->shared_material();
  for (auto* r : {a, b, c}) r->set_shared_material(track);
  EXPECT_EQ(a->material(), own);
  track->set_color({0.2f, 0.3f, 0.4f, 1});
  for (auto* r : {a, b, c}) EXPECT_EQ(r->color(), (Color{0.2f, 0.3f, 0.4f, 1}));
  // Another renderer asking for its own copy of it leaves the others alone.
  b->material()->set_color(k_red);
  EXPECT_EQ(c->color(), (Color{0.2f, 0.3f, 0.4f, 1}));
  // Assigning a different material drops the copy; a later material() copies the new one.
  a->set_shared_material(path);
  EXPECT_NE(a->material(), own);
  EXPECT_EQ(a->color(), k_blue);
}

TEST(Materials, NamedColourPropertiesAndSlots) {
  Material m;
  EXPECT_EQ(m.get_color(k_tint_color), k_white);
  m.set_color(k_tint_color, k_red);
  m.set_color("_Emission", k_blue);
  EXPECT_EQ(m.get_color("_TintColor"), k_red);
  EXPECT_EQ(m.get_color("_Emission"), k_blue);
  EXPECT_EQ(m.color(), k_white);
  EXPECT_FALSE(m.has_color("_Missing"));
  EXPECT_EQ(m.get_color("_Missing"), (Color{0, 0, 0, 0}));

  // A model recoloured by material index: each slot copies on its own.
  World w;
  MaterialRef body = w.materials().define(Material("Body")), eyes = w.materials().define(Material("Eyes"));
  auto* r = renderer(w, "droid", body);
  r->set_shared_material(eyes, 1);
  r->material(1)->set_color(k_red);
  EXPECT_EQ(eyes->color(), k_white);
  EXPECT_EQ(r->shared_material(0), body);
  EXPECT_EQ(r->material(2), nullptr);  // beyond the slots
  // A renderer with no material still gives slot 0 one to colour.
  auto* bare = w.create_object("bare")->add_component<MeshRenderer>();
  ASSERT_NE(bare->material(), nullptr);
  EXPECT_EQ(bare->color(), k_white);
}

TEST(Materials, CopiesOfTemplatesShareUntilTheyAskForTheirOwn) {
  World w;
  MaterialRef body = w.materials().define(Material("Body"));
  Object* tpl = w.create_template("ufo");
  auto* tr = tpl->add_component<MeshRenderer>();
  tr->set_shared_material(body);
  auto* one = w.instantiate(*tpl)->get_component<MeshRenderer>();
  auto* two = w.instantiate(*tpl)->get_component<MeshRenderer>();
  EXPECT_EQ(one->shared_material(), body);
  one->material()->set_color(k_red);
  EXPECT_EQ(two->color(), k_white);
  EXPECT_EQ(tr->color(), k_white);

  // A copy of an object with its own material shares that material, and copies it again
  // when it wants its own.
  auto* three = w.instantiate(one->object())->get_component<MeshRenderer>();
  EXPECT_EQ(three->shared_material(), one->shared_material());
  three->material()->set_color(k_blue);
  EXPECT_EQ(one->color(), k_red);
}

TEST(Materials, TheScenesTableAndTheRenderersFields) {
  World w;
  ASSERT_EQ(w.materials().load(json::parse(R"({
      "PathMat": {"color": [0.9, 0.1, 0.1], "unlit": true},
      "Glass": {"_Color": "#3366FF80", "tintColor": [0.5, 0.5, 0.5, 1], "transparent": true, "texture": "dot"},
      "Sky": {"fog": false, "_GradientBottom": [1, 0.9, 0.8], "_GradientTop": [0.2, 0.4, 0.9]}})")),
            "");
  ASSERT_EQ(w.materials().size(), 3u);
  EXPECT_EQ(w.materials().find("PathMat")->color(), (Color{0.9f, 0.1f, 0.1f, 1}));
  EXPECT_TRUE(w.materials().find("PathMat")->unlit);
  MaterialRef glass = w.materials().find("Glass");
  EXPECT_NEAR(glass->color().a, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(glass->get_color(k_tint_color), (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(glass->texture, "dot");
  EXPECT_TRUE(glass->fog);
  EXPECT_EQ(glass->gradient_top(), (Color{1, 1, 1, 1}));
  MaterialRef sky = w.materials().find("Sky");
  EXPECT_FALSE(sky->fog);
  EXPECT_EQ(sky->gradient_bottom(), (Color{1, 0.9f, 0.8f, 1}));
  EXPECT_EQ(sky->get_color(k_gradient_top), (Color{0.2f, 0.4f, 0.9f, 1}));

  auto* a = w.create_object("a")->add_component<MeshRenderer>();
  auto* b = w.create_object("b")->add_component<MeshRenderer>();
  ASSERT_EQ(set_json(*a, "materials", json::parse(R"(["PathMat", {"color": [0, 1, 0]}])")), "");
  ASSERT_EQ(set_json(*b, "material", json("PathMat")), "");
  EXPECT_EQ(a->shared_material(0), b->shared_material(0));  // named: shared
  EXPECT_EQ(a->shared_material(1)->color(), (Color{0, 1, 0, 1}));
  EXPECT_EQ(a->class_info().find_field("materials")->get(a).as<ValueList>()[0].as<std::string>(), "PathMat");

  const struct {
    json table;
    const char* reason;
  } bad[] = {{json::parse(R"({"M": {"colour": [1, 1, 1]}})"), "colour"},
             {json::parse(R"({"M": {"color": [1, 1]}})"), "[r, g, b]"},
             {json::parse(R"({"M": {"color": "#12345"}})"), "#RRGGBB"},
             {json::parse(R"({"M": {"unlit": 1}})"), "unlit"},
             {json::parse(R"({"M": {"fog": "off"}})"), "fog"},
             {json::parse(R"(["M"])"), "object"}};
  for (auto& c : bad) {
    const std::string err = w.materials().load(c.table);
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  EXPECT_NE(set_json(*b, "material", json("Nope")).find("Nope"), std::string::npos);
  EXPECT_EQ(b->shared_material(0), a->shared_material(0));  // a failed read changes nothing
}

TEST(Renderer, SceneAndConsoleFields) {
  World w;
  MaterialRef shared = w.materials().define(Material("Shared"));
  auto* r = renderer(w, "ball", shared);
  const ClassInfo& info = r->class_info();
  EXPECT_EQ(info.find_field("mesh")->set(r, Value("sphere")), "");
  EXPECT_EQ(r->mesh, MeshKind::sphere);
  EXPECT_EQ(info.find_field("mesh")->get(r).as<std::string>(), "sphere");
  EXPECT_NE(info.find_field("mesh")->set(r, Value("sphear")).find("sphear"), std::string::npos);

  // Reading the colour makes no copy; writing it recolours this object only.
  EXPECT_EQ(info.find_field("color")->get(r).as<Color>(), k_white);
  EXPECT_EQ(r->shared_material(), shared);
  EXPECT_EQ(info.find_field("color")->set(r, Value(ValueList{1, 0, 0})), "");
  EXPECT_EQ(r->color(), k_red);
  EXPECT_EQ(shared->color(), k_white);
  EXPECT_EQ(info.find_field("enabled")->set(r, Value(false)), "");
  EXPECT_FALSE(r->enabled());
}

TEST(Camera, MainIsTheFirstActiveEnabledCameraTaggedMainCamera) {
  World w;
  EXPECT_EQ(Camera::main(w), nullptr);
  Object* ui = w.create_object("UI Camera");
  ui->add_component<Camera>();
  Object* off = w.create_object("Off");
  off->set_tag("MainCamera");
  off->add_component<Camera>();
  off->set_active(false);
  Object* disabled = w.create_object("Disabled");
  disabled->set_tag("MainCamera");
  disabled->add_component<Camera>()->set_enabled(false);
  Object* holder = w.create_object("holder");
  Object* main = w.create_object("Main Camera", holder);
  main->set_tag("MainCamera");
  auto* cam = main->add_component<Camera>();
  EXPECT_EQ(Camera::main(w), cam);
  off->set_active(true);
  EXPECT_EQ(Camera::main(w), off->get_component<Camera>());
}
