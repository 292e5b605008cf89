// Enumerations that the scene file and the console write as text ("sphere", "middleCenter"):
// a table of names per enumeration and a field codec that reads a name (or the integer value)
// and prints the name.
//
//   enum class MeshKind : std::uint8_t { box, sphere };
//   inline constexpr EnumName<MeshKind> k_mesh_kind_names[] = {{MeshKind::box, "box"}, ...};
//   template <>
//   struct FieldCodec<MeshKind> : NamedEnumCodec<MeshKind, k_mesh_kind_names> {};
//
// The specialisation must be visible wherever the field is registered (put it in the header
// that declares the enumeration).
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/core/reflect.h"

namespace platform::core {

template <class E>
struct EnumName {
  E value;
  const char* name;
};

template <class E, const auto& Names>
struct NamedEnumCodec {
  static std::string type_name() {
    std::string s = "one of";
    for (auto& n : Names) s += std::string(" ") + n.name;
    return s;
  }
  // The name of a value, or "" for a value outside the table.
  static const char* name_of(E e) {
    for (auto& n : Names)
      if (n.value == e) return n.name;
    return "";
  }
  static bool parse(std::string_view text, E& out) {
    for (auto& n : Names)
      if (text == n.name) return out = n.value, true;
    return false;
  }
  static Value get(const E& m) { return Value(std::string(name_of(m))); }
  static std::string set(E& m, const Value& v) {
    if (v.is<std::string>()) {
      if (parse(v.as<std::string>(), m)) return "";
      return "\"" + v.as<std::string>() + "\" is not " + type_name();
    }
    if (v.is<std::int64_t>()) {
      for (auto& n : Names)
        if (static_cast<std::int64_t>(n.value) == v.as<std::int64_t>()) return m = n.value, "";
      return "no such value: " + std::to_string(v.as<std::int64_t>());
    }
    return std::string("expected ") + type_name() + ", got " + v.kind_name();
  }
};

}  // namespace platform::core
