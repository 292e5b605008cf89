// Value helpers.
#include "platform/core/value.h"

namespace platform::core {

// Only integers and floats count: a bool or a text gives false and leaves `out` as it was.
// Integers beyond 2^53 may be rounded.
bool Value::number(double& out) const {
  if (is<std::int64_t>()) return out = static_cast<double>(as<std::int64_t>()), true;
  if (is<double>()) return out = as<double>(), true;
  return false;
}

const char* Value::kind_name() const {
  // The case numbers follow the order of the alternatives in Value::Storage, so a change there
  // must be matched here.
  switch (v.index()) {
    case 0:
      return "null";
    case 1:
      return "bool";
    case 2:
      return "integer";
    case 3:
      return "float";
    case 4:
      return "text";
    case 5:
      return "vector2";
    case 6:
      return "vector3";
    case 7:
      return "vector4";
    case 8:
      return "colour";
    case 9:
      return "colour32";
    case 10:
      return "object";
    case 11:
      return "component";
    default:
      return "list";
  }
}

}  // namespace platform::core
