// Scene files that used to crash the loader (an uncaught exception, a stack overflow, a copy that
// copied itself without end) each stop `launch` with exit status 2 and one message naming the
// file, the place and the reason; deep but allowed nesting still loads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/scene_json.h"
#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "host/host.h"
#include "platform/sim/sim_script.h"

using namespace platform;

namespace {

const std::string k_bad = std::string(TAPDRIFT_TESTS_DIR) + "/fixtures/bad_scenes/";

struct Launch {
  int status;
  std::string out, err;
};

Launch launch(const std::filesystem::path& scene) {
  host::HostOptions options;
  options.scene_file = scene;
  std::ostringstream out, err;
  const int status = sim::run_script(options, "launch\nprint frame\n", out, err);
  return {status, out.str(), err.str()};
}

std::filesystem::path temp_dir(const std::string& name) {
  auto dir = std::filesystem::path(::testing::TempDir()) / ("scene_faults_test_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Objects nested `levels` deep: {"objects": [{"name": "n", "children": [{"name": "n", ...}]}]}.
std::string nested_children(int levels) {
  std::string text = R"({"objects": [)";
  for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text + "]}";
}

TEST(SceneFaults, EachFixtureStopsTheLaunchWithItsPlaceAndReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"number_out_of_range.json", "number_out_of_range.json: line 1, column 44: the number 1e999 is out of range"},
      // The fault is reported in the included file that holds it.
      {"number_out_of_range_included.json",
       "part_big_number.json: line 2, column 67: the number -2e400 is out of range"},
      {"float_too_large.json", "float_too_large.json: object A: \"scale\" holds a number too large for a float"},
      {"objects_not_a_list_beside_include.json",
       "objects_not_a_list_beside_include.json: \"objects\" must be a list of objects, got an integer"},
      {"materials_not_an_object_beside_include.json",
       "materials_not_an_object_beside_include.json: \"materials\" must be an object, got a list"},
      {"template_copies_itself.json",
       "template_copies_itself.json: object \"Path\" is copied inside its own copies more than 16 levels deep"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    const Launch r = launch(k_bad + file);
    EXPECT_EQ(r.status, sim::k_sim_bad);
    EXPECT_EQ(r.err, "tapdrift sim: line 1: launch: " + k_bad + message + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(SceneFaults, NestingPastTheLimitIsRefusedAtItsPlace) {
  const auto dir = temp_dir("deep");
  // Children 20,000 deep in the scene file, and lists 10,000 deep in an included file.
  std::ofstream(dir / "children.json") << nested_children(20000);
  std::ofstream(dir / "lists.json") << R"({"include": ["deep.json"]})";
  const std::string opening = R"({"objects": [{"name": "A", "components": [{"type": "SampleSpinner", "speed": )";
  std::ofstream(dir / "deep.json") << opening << std::string(10000, '[') << std::string(10000, ']') << "}]}]}";
  // Each level of children is two levels of JSON; the list opening past the limit is named.
  const std::string too_deep = ": lists and objects nested deeper than 256 levels";
  Launch r = launch(dir / "children.json");
  EXPECT_EQ(r.status, sim::k_sim_bad);
  const std::size_t column = nested_children(128).find(R"({"name")", 13 + 27 * 127) + 1;
  EXPECT_EQ(r.err, "tapdrift sim: line 1: launch: " + (dir / "children.json").string() + ": line 1, column " +
                       std::to_string(column) + too_deep + "\n");
  r = launch(dir / "lists.json");
  EXPECT_EQ(r.status, sim::k_sim_bad);
  EXPECT_EQ(r.err, "tapdrift sim: line 1: launch: " + (dir / "deep.json").string() + ": line 1, column " +
                       std::to_string(opening.size() + 256 - 5 + 1) + too_deep + "\n");

  // At the limit a scene still loads, plays frames and is taken down again.
  std::ofstream(dir / "deepest.json") << nested_children(127);
  r = launch(dir / "deepest.json");
  EXPECT_EQ(r.status, sim::k_sim_ok) << r.err;
  EXPECT_EQ(r.out, "frame=0\n");
  std::ofstream(dir / "too_deep.json") << nested_children(128);
  EXPECT_EQ(launch(dir / "too_deep.json").status, sim::k_sim_bad);
}

// Something that is not a regular file, named as the scene or as an include, is refused at once:
// a FIFO with no writer would otherwise hold the launch for ever.
TEST(SceneFaults, WhatIsNotARegularFileIsRefusedAtOnce) {
  const auto dir = temp_dir("not_regular");
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.json");
  std::ofstream(dir / "includes_pipe.json") << R"({"include": ["pipe.json"]})";
  std::ofstream(dir / "includes_device.json") << R"({"include": ["null.json"]})";
  std::filesystem::create_symlink("/dev/null", dir / "null.json");
  const std::pair<std::filesystem::path, std::filesystem::path> cases[] = {
      {dir / "pipe.json", dir / "pipe.json"},
      {dir / "includes_pipe.json", dir / "pipe.json"},
      {dir / "includes_device.json", dir / "null.json"},
      {dir / "folder.json", dir / "folder.json"},
  };
  for (const auto& [scene, refused] : cases) {
    SCOPED_TRACE(scene.string());
    const Launch r = launch(scene);
    EXPECT_EQ(r.status, sim::k_sim_bad);
    const std::string why = refused.filename() == "folder.json" ? "it is a folder" : "not a regular file";
    EXPECT_EQ(r.err, "tapdrift sim: line 1: launch: " + refused.string() + ": cannot be read (" + why + ")\n");
  }
}

TEST(SceneFaults, NumbersAndPlacesOfMalformedText) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\"a\":\n  [1, 2e400]}", "f.json: line 2, column 7: the number 2e400 is out of range"},
      {"{\"a\": -1e309}", "f.json: line 1, column 7: the number -1e309 is out of range"},
      {"{\"a\": [1,]}", "f.json: malformed JSON: parse error at line 1, column 10: ..."},
      {"// a comment [[[[\n{\"a\": \"[[[[\"}", ""},
      {"", "f.json: malformed JSON: parse error at line 1, column 1: ..."},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    core::SceneJson doc;
    const std::string err = core::parse_scene_json(text, "f.json", doc);
    const std::string expected = message;
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
      EXPECT_EQ(err.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << err;
    else
      EXPECT_EQ(err, expected);
    EXPECT_EQ(doc.is_null(), !expected.empty());
  }
}

}  // namespace
