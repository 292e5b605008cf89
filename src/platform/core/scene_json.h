// Parsing the JSON of a scene file: comments allowed, keys kept in the order written, and every
// way a text can fail (bad syntax, a number too large for a double, nesting deeper than the
// loader's recursion allows) reported as one message with its line and column, never thrown.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform::core {

// Keys keep the order of the file, so fields are set in the order they are written.
using SceneJson = nlohmann::ordered_json;

// How deep lists and objects may nest in a scene file. The real scenes nest 16 levels; each level
// of children costs two (the object and its "children" list), so this still allows objects
// nested about 120 deep, while everything that walks the JSON or the objects made from it
// (copies, conversions, the loader itself) stays far inside any thread's stack.
constexpr std::size_t k_scene_json_max_depth = 256;

// Parses `text` into `out`. Returns an empty string, or "FILE: WHAT" where WHAT names the line
// and column: "malformed JSON: parse error at line 3, column 7: ...", "line 2, column 9: the
// number 1e999 is out of range", "line 40, column 3: lists and objects nested deeper than 256
// levels". `out` is left null after a failure.
std::string parse_scene_json(std::string_view text, const std::string& file, SceneJson& out);

}  // namespace platform::core
