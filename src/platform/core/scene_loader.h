// The scene file reader: builds a scene (objects, templates, their components with field values,
// references between them) into a world from a JSON file such as data/scenes/Game.json. The
// format is written down in data/scenes/README.md, section "Scene file format". Every field is
// set through the reflection table, the same one that copies, delayed calls, button bindings
// and the simulator's console use.
//
// Loading is all or nothing: a bad file (malformed JSON, an unknown class or field, a reference
// to a missing object, a value of the wrong type) gives one message naming the file, the object,
// the component and the field, and leaves nothing of the scene behind.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/core/world.h"

namespace platform::core {

// Builds the scene held in `text` into `world`; `file` names it in messages. Everything is made
// inside one batch (World::begin_batch): plain field values first, references second, and the
// behaviours wake only once all of it is in place.
// Returns an empty string, or one message "FILE: object PATH, component TYPE, field NAME: what is
// wrong" (shorter when the fault is not inside a field; "FILE: line L, column C: ..." for a
// fault of the text itself). After a failure the world is cleared (World::clear), no behaviour
// of the scene has woken, and static fields the file set are back to their earlier values. The
// one fault found only after the behaviours woke is a template copied inside its own copies
// past World::k_max_copy_depth; that load is taken back all the same.
std::string load_scene_text(World& world, std::string_view text, const std::string& file);

// The same, reading the file first (a file that cannot be read is one more kind of failure).
// The file and those it includes are read at every call; while they hold the text they held at
// the last successful load of `file` in this process, the scene is made again from what that
// load wrote down (scene_plan.h), with the same result and without parsing.
std::string load_scene_file(World& world, const std::filesystem::path& file);

// A World::SceneLoader: the scene NAME comes from `directory`/NAME.json, except names listed in
// `files`, which come from the file given there (the simulator's --scene).
World::SceneLoader scene_file_loader(std::filesystem::path directory,
                                     std::map<std::string, std::filesystem::path> files = {});

// The section "materials" fills the world's MaterialLibrary (renderer.h), which each load
// clears first.
//
// A reader of a top-level section of scene files other than "scene", "materials", "objects"
// and "templates", for a module that keeps scene-wide data of its own. It is called with the
// section's JSON before any object is made, and returns an empty string or what is wrong with
// the section. A scene file holding a section that no module registered fails to load. What a
// reader keeps is its own business: a later failure of the same load does not tell it.
using SceneSectionReader = std::function<std::string(World& world, const nlohmann::json& section)>;

// Registers `reader` for the section `key`; a later registration of the same key replaces it.
// Usually called from a static initialiser of the module that owns the section; main thread only.
void register_scene_section(std::string key, SceneSectionReader reader);

}  // namespace platform::core
