// A dynamically typed value: what the scene loader reads from JSON, what the simulator's console
// prints and compares, and what reflected fields are read and written as. Loading, binding and the
// console use it; the per-frame path never does.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/color.h"
#include "platform/core/handle.h"

namespace platform::core {

struct Value;
using ValueList = std::vector<Value>;

struct Value {
  // A list of numbers ("(1, 2, 3)" or a JSON array) stands for vectors and colours until a field's
  // type says which it is.
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, glm::vec2, glm::vec3, glm::vec4,
                               Color, Color32, ObjectRef, ComponentRef, ValueList>;
  Storage v;

  Value() = default;
  Value(bool b) : v(b) {}
  Value(int i) : v(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : v(i) {}
  Value(float f) : v(static_cast<double>(f)) {}
  Value(double d) : v(d) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(glm::vec2 x) : v(x) {}
  Value(glm::vec3 x) : v(x) {}
  Value(glm::vec4 x) : v(x) {}
  Value(Color c) : v(c) {}
  Value(Color32 c) : v(c) {}
  Value(ObjectRef o) : v(o) {}
  Value(ComponentRef c) : v(c) {}
  Value(ValueList l) : v(std::move(l)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(v);
  }
  // The value as a number when it is an integer or a float.
  bool number(double& out) const;
  // A short name of the held kind, for messages ("float", "text", "object", ...).
  const char* kind_name() const;
};

}  // namespace platform::core
