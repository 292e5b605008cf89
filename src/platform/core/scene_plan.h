// A scene build written down: what the scene loader made the last time it read a set of scene
// files (each object with its properties, each component with its field values in file order,
// the references still to resolve, the material table and the module sections), so that a
// reload of unchanged files makes the same scene again without reading any JSON. A retry and
// every next level load the scene "Game" again; only the first load of a process parses it.
//
// The loader fills a plan while it builds and replays it later (scene_loader.cpp); a replay
// makes the same calls in the same order as the build it was written from.
#pragma once

#include <cstddef>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/scene_json.h"
#include "platform/core/value.h"

namespace platform::core {

class ClassInfo;
struct FieldInfo;

struct ScenePlan {
  // A field set as it was read: a plain value (already converted), or the JSON that a
  // structured field reads itself.
  struct Field {
    const FieldInfo* info = nullptr;
    bool is_json = false;
    Value value;
    nlohmann::json json;
    std::size_t where = 0;  // into wheres: "object A/B, component C, field F"
  };
  struct Component {
    const ClassInfo* info = nullptr;
    std::vector<Field> fields;
  };
  struct Object {
    std::string name;
    int parent = -1;  // an earlier object of the plan, or -1 for a root
    bool is_template = false;
    std::optional<std::string> tag;
    std::optional<int> layer;
    std::optional<bool> active;
    std::optional<glm::vec3> position, rotation, scale;
    std::size_t first_component = 0, component_count = 0;  // into components
  };
  // A reference field, set after every object exists, in the order the file wrote them.
  struct Reference {
    std::size_t component = 0;  // into components
    const FieldInfo* info = nullptr;
    SceneJson value;
    std::size_t where = 0;
    std::size_t file = 0;  // into files
  };
  // "materials" or a registered section, with its JSON, in file order.
  struct Section {
    std::string key;
    nlohmann::json json;
  };

  std::vector<Section> sections;
  std::vector<Object> objects;  // depth first, in the order they were made
  std::vector<Component> components;
  std::vector<std::size_t> component_files;  // the file each component was written in
  std::vector<Reference> references;
  std::vector<std::string> wheres;
  std::vector<std::string> files;
};

}  // namespace platform::core
