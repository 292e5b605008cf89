// NAMEs of the simulator's console: what `print`, `expect`, `until` and `set` read and write.
// A NAME is a root followed by steps:
//   roots  Class.field   a registered field (statics included) of the scene's first instance of
//                        that class, in scene order; Class.PROP, when the class has no field of
//                        that name, is a property of the instance itself (Player.enabled)
//          object:NAME   the first scene object with that name (object:"Gameplay Music")
//          pref:KEY      the stored value, or `absent`
//          time, frame, timeScale
//          PREFIX:KEY    a root a module registered (SimRegistry::add_root)
//   steps  [I] and .count on a list; .child[I] on an object; .PROP on an object (one of the
//          object properties below, else read from its first component that has a field of that
//          name); .PROP on a component (its field, else its object's property, else a sibling
//          component's field); .x .y .z .w on vectors, .r .g .b .a on colours.
// Object properties: name active activeInHierarchy position localPosition localScale rotation
// localRotation tag layer childCount parent rendered collides.
//
// A NAME that cannot mean anything (an unknown class, field or property) is rejected when the
// script is read; a step that does not fit the value it meets (.count of a number) is rejected
// when it is read. Nothing there reads `null`: an empty reference, a removed object, an index
// past the end, an object without such a component.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/reflect.h"
#include "platform/sim/value_text.h"

namespace host {
class Host;
}

namespace platform::sim {

struct SimRoot;

struct NameStep {
  enum class Kind { index, child, property };
  Kind kind = Kind::property;
  std::size_t index = 0;
  std::string property;
  std::size_t start = 0;  // where the step begins in the NAME's text
};

struct Name {
  enum class Root { field, instance, object, pref, time, frame, time_scale, module };
  std::string text;  // as written
  Root root = Root::field;
  const core::ClassInfo* cls = nullptr;    // field, instance
  const core::FieldInfo* field = nullptr;  // field
  std::string key;                         // object name, preference key, module root key
  const SimRoot* module = nullptr;         // module
  std::vector<NameStep> steps;
};

// Reads the NAME `text`; "" or what is wrong with it.
std::string parse_name(std::string_view text, Name& out);

// What a NAME reads: a value, or a preference that was never written.
struct Reading {
  core::Value value;
  bool absent = false;
};
std::string format_reading(const Reading& r);

// Reads `name` in the host's current world: "" or what went wrong.
std::string read_name(host::Host& host, const Name& name, Reading& out);

// Writes `value` (as written in the script) to `name`: a field of the instance, a static field, a
// property of an object or component that can be written, a preference, the time scale.
// Bare words name objects (the first scene object of that name). "" or what went wrong.
std::string write_name(host::Host& host, const Name& name, const WrittenValue& value);

// The furthest the clock may go, by `set time`, `seconds` or `frames`: about 31,700 years, where a
// double still counts 1/60 s steps to a few microseconds.
inline constexpr double k_max_set_time = 1e12;

}  // namespace platform::sim
