// The scene loader: a good file builds objects, templates, fields and references before any
// behaviour wakes; every kind of bad file gives one message naming the place and leaves nothing.
#include "platform/core/scene_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/sim/value_text.h"

using namespace platform::core;

namespace {

// Gives the scene files in these tests one target for each kind of value they write: numbers,
// text, a vector, a colour, single references, a list of references and raw JSON. The loader
// reaches the members through the names registered further down, and the tests then read the
// members directly.
class LoaderProbe : public Behaviour {
 public:
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::string text;
  glm::vec3 offset{0.0f};
  Color32 tint;
  ObjectRef other;
  Handle<LoaderProbe> peer;
  std::vector<ObjectRef> items;
  std::string recipe;  // the JSON of "recipe", as the reader saw it
  // Shared by probes of every world and by the tests in this process, so a test that counts wakes
  // has to set it back to 0 first or allow for what earlier loads added.
  static int woke;
  // Whether the references were in place when the behaviour woke.
  bool other_at_creation = false;

  void on_create() override {
    ++woke;
    // Stays false for a probe whose "other" is not set, so it proves something only for a probe
    // whose file gives that reference, such as the one on A.
    other_at_creation = other.get() != nullptr;
  }
};
int LoaderProbe::woke = 0;

// LoaderProbe's static field "setting", one per world.
struct ProbeStatics {
  // 5 is the value from before a load; the tests use it to tell a static the file set (9 in the
  // good scene) from one that a failed load has put back.
  int setting = 5;
};
// Returns a reference into the world's state, so a test can both read the static and overwrite it,
// as the reload test does with 77.
int& probe_setting(World& w) { return w.state<ProbeStatics>().setting; }

// Has no fields of its own and is not a Behaviour; the good scene uses it to show that a component
// can be loaded switched off.
class LoaderPlain : public Component {};

}  // namespace

// The names given here are the keys a scene file may use inside a LoaderProbe component and the
// names that appear in fault messages. Renaming one breaks the scene texts below: a key that is
// not registered, such as "cuont", is refused as an unknown field.
TAPDRIFT_CLASS(LoaderProbe, "LoaderProbe", Behaviour) {
  c.field("count", &LoaderProbe::count);
  c.field("speed", &LoaderProbe::speed);
  c.field("flag", &LoaderProbe::flag);
  c.field("text", &LoaderProbe::text);
  c.field("offset", &LoaderProbe::offset);
  c.field("tint", &LoaderProbe::tint);
  c.field("other", &LoaderProbe::other);
  c.field("peer", &LoaderProbe::peer);
  c.field("items", &LoaderProbe::items);
  // Points at ProbeStatics and not at a LoaderProbe member, so a value written under one component
  // changes the setting for its whole world, and taking a load back has to restore it separately
  // from removing objects.
  c.static_field("setting", &ProbeStatics::setting);
  // The reader gets the raw JSON, which lets this field accept an object where an ordinary field
  // such as "text" refuses one. It returns an empty string for success; other text becomes the end
  // of the fault message, after "field recipe: ".
  c.json_field("recipe", [](LoaderProbe& p, const nlohmann::json& j) -> std::string {
    if (!j.is_object()) return "a recipe is a JSON object";
    p.recipe = j.dump();
    return "";
  });
}
// The empty body still matters: registration is what makes "LoaderPlain" usable as a "type" in a
// scene file. The "enabled" key works without being registered here.
TAPDRIFT_CLASS(LoaderPlain, "LoaderPlain", Component) {}

namespace {

// Several references point forward: A's probe names A/B and A/B/C, and B's names B2, before those
// objects appear in the text. They can only be resolved once the objects and their components
// exist. Changing objects, active flags or probes here changes the wake count of 3 that several
// tests rely on.
const char* const k_good = R"({
  // Comments are allowed.
  "scene": "Game",
  "objects": [
    {"name": "A", "tag": "Player", "layer": 4, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [
       {"type": "LoaderProbe", "count": 3, "speed": 2, "flag": true, "text": "hi", "offset": [1, 0.5, -1],
        "tint": [230, 32, 32, 255], "other": {"ref": "A/B/C"}, "peer": {"ref": "A/B"},
        "items": [{"ref": "A"}, {"ref": "template:T/Part"}, null], "setting": 9,
        "recipe": {"b": 1, "a": [2]}},
       {"type": "LoaderPlain", "enabled": false}
     ],
     "children": [
       {"name": "B", "active": false,
        "components": [{"type": "LoaderProbe", "other": {"ref": "A"}, "peer": {"ref": "B2", "component": "LoaderProbe", "index": 1}}],
        "children": [{"name": "C"}]}
     ]},
    {"name": "B2", "components": [{"type": "LoaderProbe", "count": 10}, {"type": "LoaderProbe", "count": 11}]}
  ],
  "templates": [
    {"name": "T", "active": false, "components": [{"type": "LoaderProbe", "other": {"ref": "template:T/Part"}}],
     "children": [{"name": "Part", "position": [0, 1, 0]}]}
  ]
})";

// GoogleTest builds a new fixture for each test, so each starts with its own empty world. Only
// what lives outside the world, such as the wake counter and registered scene sections, carries
// over from one test to the next.
struct LoaderTest : ::testing::Test {
  void SetUp() override {
    LoaderProbe::woke = 0;
    probe_setting(w) = 5;
  }
  World w;
};

TEST_F(LoaderTest, BuildsObjectsFieldsAndReferencesBeforeAnyBehaviourWakes) {
  // An empty string means success. ASSERT ends the test on a fault, because the lines below follow
  // pointers that exist only after a good load.
  ASSERT_EQ(load_scene_text(w, k_good, "good.json"), "");
  Object* a = w.find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tag(), "Player");
  EXPECT_EQ(a->layer(), 4);
  EXPECT_EQ(a->transform().local_position(), glm::vec3(1, 2, 3));
  // The angle is compared with a tolerance because it may come back through floating-point
  // rotation maths, while position and scale are expected back exactly as written.
  EXPECT_NEAR(a->transform().local_euler_angles().y, 90.0f, 1e-4f);
  EXPECT_EQ(a->transform().local_scale(), glm::vec3(2));

  auto* p = a->get_component<LoaderProbe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 3);
  // The file writes the integer 2 for this float field, which is accepted. The reverse is not: 2.5
  // for the integer "count" is one of the faults below.
  EXPECT_EQ(p->speed, 2.0f);
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->text, "hi");
  EXPECT_EQ(p->offset, glm::vec3(1, 0.5f, -1));
  EXPECT_EQ(p->tint, (Color32{230, 32, 32, 255}));
  EXPECT_EQ(p->other.get(), w.find("A/B/C"));
  // This reference gives only a path, without "component" or "index"; the handle's own type is
  // enough to pick the probe on A/B.
  EXPECT_EQ(p->peer.get(), w.find("A/B")->get_component<LoaderProbe>());
  ASSERT_EQ(p->items.size(), 3u);
  EXPECT_EQ(p->items[0].get(), a);
  // Outside a template, a "template:" reference gives the template's own object, not a copy of it.
  EXPECT_EQ(p->items[1].get(), w.find_template("T/Part"));
  // A null in the list keeps its place as an empty reference, so the list has three elements and
  // not two.
  EXPECT_TRUE(p->items[2].is_null());
  EXPECT_EQ(probe_setting(w), 9);
  // The file writes "b" before "a", but nlohmann::json keeps object keys sorted, so the dumped
  // text starts with "a". The array inside keeps its order.
  EXPECT_EQ(p->recipe, R"({"a":[2],"b":1})");
  EXPECT_FALSE(a->get_component<LoaderPlain>()->enabled());

  // "index" picks the second probe of B2.
  auto* b = w.find("A/B")->get_component<LoaderProbe>();
  // The index counts from 0: B2's probes have counts 10 and 11, and index 1 gives the one with 11.
  EXPECT_EQ(b->peer->count, 11);
  EXPECT_FALSE(w.find("A/B")->active_self());
  // C is not switched off itself; it is inactive because its parent B is. The lookup also shows
  // that find reaches a nested, inactive object by its bare name, whereas a reference in a file
  // needs the path.
  EXPECT_FALSE(w.find("C")->active_in_hierarchy());

  // A and B2's two probes woke (B is inactive, the template never wakes), each with its
  // references already in place.
  EXPECT_EQ(LoaderProbe::woke, 3);
  EXPECT_TRUE(p->other_at_creation);

  // A reference inside a template points into the template, and so into each copy.
  Object* copy = w.instantiate(*w.find_template("T"));
  // The copy's reference must lead to the copy's own Part. If it were carried over unchanged, it
  // would still point at the Part inside the template and this comparison would fail.
  EXPECT_EQ(copy->get_component<LoaderProbe>()->other.get(), copy->child(0));
  EXPECT_FALSE(copy->active_self());
}

struct BadCase {
  const char* what;
  const char* text;
  const char* message;  // the whole message, or its start when it ends in "..."
};

// The cases run one after another in the same world, so anything a failed load left behind would
// also show up in the checks of the next case.
TEST_F(LoaderTest, EachFaultGivesOneMessageAndLeavesNothing) {
  const BadCase cases[] = {
      {"malformed JSON", R"({"objects": [{"name": "A",}]})",
       "bad.json: malformed JSON: parse error at line 1, column 27: ..."},
      {"not an object at the top", "[1, 2]", "bad.json: expected a JSON object at the top, got a list"},
      {"unknown section", R"({"materails": {}})", "bad.json: unknown section \"materails\""},
      {"bad material", R"({"materials": {"M": {"color": "red"}}, "objects": [{"name": "A"}]})",
       "bad.json: materials: material \"M\": ..."},
      {"objects not a list", R"({"objects": {}})",
       "bad.json: \"objects\" must be a list of objects, got a JSON object"},
      {"object without a name", R"({"objects": [{"tag": "x"}]})",
       "bad.json: objects[0]: every object needs a \"name\", a text that is not empty"},
      {"unknown object key", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})",
       "bad.json: object A: unknown key \"positon\""},
      {"bad vector", R"({"objects": [{"name": "A", "children": [{"name": "B", "scale": [1, 2]}]}]})",
       "bad.json: object A/B: \"scale\" must be [x, y, z], got a list"},
      {"bad layer", R"({"objects": [{"name": "A", "layer": 40}]})",
       "bad.json: object A: \"layer\" must be an integer from 0 to 31"},
      {"component without a type", R"({"objects": [{"name": "A", "components": [{"count": 1}]}]})",
       "bad.json: object A, components[0]: every component needs a \"type\", a class name"},
      {"unknown class", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "bad.json: object A, component Nope: unknown class"},
      {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "cuont": 1}]}]})",
       "bad.json: object A, component LoaderProbe, field cuont: unknown field"},
      {"text for an integer",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "count": "five"}]}]})",
       "bad.json: object A, component LoaderProbe, field count: expected an integer, got text"},
      {"float for an integer", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "count": 2.5}]}]})",
       "bad.json: object A, component LoaderProbe, field count: expected an integer, got float"},
      {"short vector", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "offset": [1, 2]}]}]})",
       "bad.json: object A, component LoaderProbe, field offset: expected a vector of 3 numbers, got list"},
      {"colour channel out of range",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "tint": [256, 0, 0, 0]}]}]})",
       "bad.json: object A, component LoaderProbe, field tint: expected 8-bit colour channels, integers 0 to 255"},
      {"JSON object as a value",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "text": {"x": 1}}]}]})",
       "bad.json: object A, component LoaderProbe, field text: a JSON object is not a value; a reference is written "
       "{\"ref\": \"path/to/object\"}"},
      {"missing reference",
       R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "LoaderProbe", "other": {"ref": "A/C"}}]}]}]})",
       "bad.json: object A/B, component LoaderProbe, field other: no object \"A/C\""},
      {"a path names children, not descendants",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "other": {"ref": "A/C"}}],
           "children": [{"name": "B", "children": [{"name": "C"}]}]}]})",
       "bad.json: object A, component LoaderProbe, field other: no object \"A/C\""},
      {"missing template reference",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "other": {"ref": "template:Nope"}}]}]})",
       "bad.json: object A, component LoaderProbe, field other: no object \"template:Nope\""},
      {"reference to an object without the component",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "peer": {"ref": "B"}}]}, {"name": "B"}]})",
       "bad.json: object A, component LoaderProbe, field peer: object \"B\" has no LoaderProbe"},
      {"reference to a component that is not there",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "peer": {"ref": "A", "component": "LoaderProbe", "index": 1}}]}]})",
       "bad.json: object A, component LoaderProbe, field peer: object \"A\" has no LoaderProbe number 1"},
      {"wrong element in a list of references",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "items": [{"ref": "A"}, 5]}]}]})",
       "bad.json: object A, component LoaderProbe, field items: element 1: expected an object, got integer"},
      {"unknown key in a reference",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "other": {"ref": "A", "nth": 1}}]}]})",
       "bad.json: object A, component LoaderProbe, field other: unknown key \"nth\" in a reference"},
      {"structured field refused by its reader",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "recipe": 3}]}]})",
       "bad.json: object A, component LoaderProbe, field recipe: a recipe is a JSON object"},
      {"fault inside a template",
       R"({"templates": [{"name": "T", "children": [{"name": "P", "components": [{"type": "LoaderProbe", "setting": 1, "text": 2}]}]}]})",
       "bad.json: object template:T/P, component LoaderProbe, field text: expected a text, got integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed EXPECT does not end the loop, so both values are set back here to keep one case's
    // wrong count or setting from failing the cases after it.
    LoaderProbe::woke = 0;
    probe_setting(w) = 5;
    // Something made before the fault is taken back, including a static field the file set.
    std::string text = c.text;
    const std::string message = load_scene_text(w, text, "bad.json");
    const std::string expected = c.message;
    // A trailing "..." means that only the text before it is compared, as for a JSON syntax error,
    // where the wording after the column comes from the parser. The length test keeps the unsigned
    // subtraction from wrapping on short texts. A message shorter than the wanted start simply
    // compares unequal.
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
      EXPECT_EQ(message.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << message;
    else
      EXPECT_EQ(message, expected);
    EXPECT_TRUE(w.roots().empty());
    EXPECT_TRUE(w.templates().empty());
    EXPECT_EQ(w.object_count(), 0u);
    EXPECT_EQ(LoaderProbe::woke, 0);
    // The template case is the one that gives "setting" a value, 1, next to a bad "text"; reading
    // 5 here shows that the value was undone or not applied.
    EXPECT_EQ(probe_setting(w), 5);
  }
}

// A is entirely valid, its reference to B included, and the fault sits in the second object. The
// load must therefore undo finished work and not just stop where it failed.
TEST_F(LoaderTest, AFaultAfterGoodObjectsAndAStaticTakesAllBack) {
  const char* text = R"({"objects": [
    {"name": "A", "components": [{"type": "LoaderProbe", "setting": 42, "other": {"ref": "B"}}]},
    {"name": "B", "components": [{"type": "LoaderProbe", "peer": {"ref": "Missing"}}]}]})";
  EXPECT_EQ(load_scene_text(w, text, "late.json"),
            "late.json: object B, component LoaderProbe, field peer: no object \"Missing\"");
  EXPECT_EQ(w.object_count(), 0u);
  EXPECT_EQ(LoaderProbe::woke, 0);
  EXPECT_EQ(probe_setting(w), 5);

  // The world is usable afterwards.
  ASSERT_EQ(load_scene_text(w, k_good, "good.json"), "");
  // The counter is not reset between the two loads, so 3 is the total of both: none from the
  // failed load and three from the good one.
  EXPECT_EQ(LoaderProbe::woke, 3);
}

TEST_F(LoaderTest, FilesSectionsAndTheWorldsSceneLoader) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "scene_loader_test";
  std::filesystem::create_directories(dir);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the loader opens it. A named stream left open could leave part of the text
  // unwritten.
  std::ofstream(dir / "Game.json") << k_good;
  std::ofstream(dir / "Other.json") << R"({"objects": [{"name": "Only"}], "loader_test_section": {"n": 7}})";

  int section_n = 0;
  // The section is registered without naming a world, so it outlasts this test's w. Its reader
  // follows the same convention as a field reader: an empty string accepts the section, other text
  // is added to the fault message.
  register_scene_section("loader_test_section", [&](World&, const nlohmann::json& j) -> std::string {
    if (!j.contains("n")) return "needs n";
    section_n = j["n"].get<int>();
    return "";
  });

  // A scene name normally becomes a file in dir with ".json" added, as the message for "Missing"
  // below shows. The map covers names that differ from their file: "Alias" opens Other.json.
  w.set_scene_loader(scene_file_loader(dir, {{"Alias", dir / "Other.json"}}));
  ASSERT_EQ(w.load_scene_now("Game"), "");
  EXPECT_NE(w.find("B2"), nullptr);
  // A load asked for during a frame replaces the scene after the frame.
  w.load_scene("Alias");
  w.frame(0.02f);
  EXPECT_EQ(w.find("B2"), nullptr);
  EXPECT_NE(w.find("Only"), nullptr);
  EXPECT_EQ(section_n, 7);

  const std::string missing = (dir / "Missing.json").string();
  EXPECT_EQ(w.load_scene_now("Missing"), missing + ": cannot be read (No such file or directory)");
  // "Only" was in the world before this call, so 0 shows that a load which cannot read its file
  // still drops the earlier scene.
  EXPECT_EQ(w.object_count(), 0u);
  EXPECT_EQ(load_scene_file(w, dir), dir.string() + ": cannot be read (it is a folder)");

  std::ofstream(dir / "Bad.json") << R"({"objects": [], "loader_test_section": {}})";
  EXPECT_EQ(w.load_scene_now("Bad"), (dir / "Bad.json").string() + ": section \"loader_test_section\": needs n");
  // The reader above points into this test: leave one that does not.
  register_scene_section("loader_test_section", [](World&, const nlohmann::json&) { return std::string(); });
}

// References cross the files in both directions: Head in the scene file names an object from
// menu.json, and Track in track.json names Head. The included files therefore have to be gathered
// before references are resolved.
TEST_F(LoaderTest, IncludedFilesAddObjectsTemplatesAndMaterialsInOrder) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "scene_loader_include_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Game.json") << R"({"scene": "Game", "include": ["menu.json", "track.json"],
    "objects": [{"name": "Head", "components": [{"type": "LoaderProbe", "other": {"ref": "Menu/Button"}}]}]})";
  std::ofstream(dir / "menu.json") << R"({"objects": [{"name": "Menu", "children": [{"name": "Button"}]}],
    "materials": {"Paint": {"color": [1, 0, 0]}}})";
  std::ofstream(dir / "track.json") << R"({"templates": [{"name": "Segment"}],
    "objects": [{"name": "Track", "components": [{"type": "LoaderProbe", "other": {"ref": "Head"}}]}]})";
  const std::string game = (dir / "Game.json").string();
  ASSERT_EQ(load_scene_file(w, dir / "Game.json"), "");
  ASSERT_EQ(w.roots().size(), 3u);
  EXPECT_EQ(w.roots()[0]->name(), "Head");  // the scene file's own objects first, then each include
  EXPECT_EQ(w.roots()[1]->name(), "Menu");
  EXPECT_EQ(w.roots()[2]->name(), "Track");
  EXPECT_EQ(w.roots()[0]->get_component<LoaderProbe>()->other.get(), w.find("Menu/Button"));
  EXPECT_NE(w.find_template("Segment"), nullptr);

  // Faults name the included file; includes stay in the scene's folder.
  std::ofstream(dir / "broken.json") << R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})";
  std::ofstream(dir / "Game.json") << R"({"include": ["broken.json"]})";
  // The message starts with the path of broken.json, not of Game.json, so the reader is sent to
  // the file that holds the fault.
  EXPECT_EQ(load_scene_file(w, dir / "Game.json"),
            (dir / "broken.json").string() + ": object X, component Nope: unknown class");
  // The three roots of the first load were not cleared by the test, so 0 covers them too: a failed
  // load leaves an empty world, not the previous scene.
  EXPECT_EQ(w.object_count(), 0u);
  std::ofstream(dir / "Game.json") << R"({"include": ["../elsewhere.json"]})";
  // Here the fault is the include entry itself, so the message names the including file.
  EXPECT_EQ(load_scene_file(w, dir / "Game.json"),
            game + ": include \"../elsewhere.json\" must name a file in the same folder");
  std::ofstream(dir / "dup.json") << R"({"materials": {"Paint": {"color": [0, 1, 0]}}})";
  std::ofstream(dir / "Game.json") << R"({"include": ["menu.json", "dup.json"]})";
  // menu.json comes first and its Paint is accepted, so the second definition, in dup.json, gets
  // the blame. Paint from this test's first load does not clash; only definitions within one load
  // count against each other.
  EXPECT_EQ(load_scene_file(w, dir / "Game.json"),
            (dir / "dup.json").string() + ": material \"Paint\" is defined twice");
}

// Everything a load makes, as text: each object and template with its properties, and each
// component with every field it registers.
std::string describe(const World& w) {
  std::string out;
  // A std::function is used because the lambda has to call itself for the children. The path grows
  // as it descends, giving names such as A/B/C in the form that references use.
  std::function<void(const Object&, const std::string&)> walk = [&](const Object& o, const std::string& path) {
    const auto& t = o.transform();
    out += path + " tag=" + o.tag() + " layer=" + std::to_string(o.layer()) +
           " active=" + std::to_string(o.active_self()) + " at=" + platform::sim::format_value(t.local_position()) +
           " turned=" + platform::sim::format_value(t.local_euler_angles()) +
           " scale=" + platform::sim::format_value(t.local_scale()) + "\n";
    // The inner loop climbs from the component's own class to its bases, so inherited fields are
    // printed under the class that registered them. A field without a getter is left out, and a
    // difference in it would go unnoticed.
    for (const auto& c : o.components())
      for (const ClassInfo* ci = &c->class_info(); ci; ci = ci->base())
        for (const auto& f : ci->fields)
          if (f.get) out += "  " + ci->name + "." + f.name + "=" + platform::sim::format_value(f.get(c.get())) + "\n";
    for (const auto* child : o.children()) walk(*child, path + "/" + child->name());
  };
  for (const auto* r : w.roots()) walk(*r, r->name());
  // The prefix keeps a template apart from a scene object of the same name, so one turning into
  // the other shows as a difference.
  for (const auto* t : w.templates()) walk(*t, "template:" + t->name());
  return out;
}

// Empty when both texts are the same, else their first lines that differ.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  for (std::string l, m;;) {
    // Both lines are read before either result is tested, so the two texts stay in step even when
    // one ends first.
    const bool more_a = static_cast<bool>(std::getline(x, l)), more_b = static_cast<bool>(std::getline(y, m));
    if (!more_a && !more_b) return "";
    // Comparing the flags as well catches a text that only has an extra empty line: for "x\n"
    // against "x\n\n" both strings are empty in the second round, but only one read succeeded.
    if (l != m || more_a != more_b) return l + "\n  against\n" + m;
  }
}

TEST_F(LoaderTest, AReloadOfUnchangedFilesMakesTheSameSceneAndAChangedFileIsReadAgain) {
  // The real scene, track and all, each time in a fresh world: parsed, then
  // loaded from its files twice (at least the second replays what a parse wrote down).
  const std::string game_file = TAPDRIFT_SOURCE_DIR "/data/scenes/Game.json";
  std::string parsed;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    World game;
    // The three worlds get the same seed, so values drawn from the world's random source during a
    // load come out alike and cannot cause a difference of their own.
    game.random().seed_with(3);
    if (i == 0) {
      std::ifstream in(game_file);
      // The extra parentheses around the first iterator are needed: without them C++ would read
      // the line as the declaration of a function named text.
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_EQ(load_scene_text(game, text, game_file), "");
      parsed = describe(game);
      // Guards the comparisons that follow: two nearly empty scenes would also match each other,
      // so the first one must be known to be large.
      EXPECT_GT(game.object_count(), 400u);
    } else {
      ASSERT_EQ(load_scene_file(game, game_file), "");
      EXPECT_EQ(first_difference(describe(game), parsed), "");
    }
  }

  const auto dir = std::filesystem::path(::testing::TempDir()) / "scene_loader_reload_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Game.json") << k_good;
  std::ofstream(dir / "Other.json") << R"({"include": ["part.json"], "objects": [{"name": "Head"}]})";
  std::ofstream(dir / "part.json") << R"({"objects": [{"name": "Menu", "components": [{"type": "LoaderProbe",
    "setting": 12, "other": {"ref": "Head"}}]}]})";
  for (const char* scene : {"Game.json", "Other.json"}) {
    SCOPED_TRACE(scene);
    LoaderProbe::woke = 0;
    ASSERT_EQ(load_scene_file(w, dir / scene), "");
    const std::string first = describe(w);
    // This is 3 for Game.json and 1 for Other.json, whose single probe sits in the included
    // part.json. After the second load the counter must hold twice that, 6 or 2, so a reload wakes
    // its behaviours just as the first load did.
    const int woke = LoaderProbe::woke;
    // What the game changed since is not kept: statics the file sets are set again.
    probe_setting(w) = 77;
    w.clear();
    ASSERT_EQ(load_scene_file(w, dir / scene), "");
    EXPECT_EQ(first_difference(describe(w), first), "");
    EXPECT_EQ(LoaderProbe::woke, 2 * woke);
    // The files set different values, 9 in Game.json and 12 in part.json, so one check for both
    // only asks that 77 is gone.
    EXPECT_NE(probe_setting(w), 77);
    w.clear();
  }

  // An included file changed on disk, to a text of the same size: the reload reads it.
  std::ofstream(dir / "part.json") << R"({"objects": [{"name": "Mena", "components": [{"type": "LoaderProbe",
    "setting": 12, "other": {"ref": "Head"}}]}]})";
  // Other.json itself has not changed, so looking at the scene file alone would miss the edit, and
  // so would comparing sizes, since "Menu" and "Mena" are equally long.
  ASSERT_EQ(load_scene_file(w, dir / "Other.json"), "");
  EXPECT_EQ(w.find("Menu"), nullptr);
  EXPECT_NE(w.find("Mena"), nullptr);
  // A fault written into it is seen as well, and nothing of the kept scene is made.
  std::ofstream(dir / "part.json") << R"({"objects": [{"name": "Mena", "components": [{"type": "LoaderProbe",
    "setting": 12, "other": {"ref": "Hea"}}]}]})";
  EXPECT_EQ(load_scene_file(w, dir / "Other.json"),
            (dir / "part.json").string() + ": object Mena, component LoaderProbe, field other: no object \"Hea\"");
  // The scene with Mena was still loaded when this load failed, so the count also shows that it
  // was removed.
  EXPECT_EQ(w.object_count(), 0u);
}

}  // namespace
