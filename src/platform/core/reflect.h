// The reflection table: each component class registers its name, its fields and its operations
// once; the scene loader, copies of templates, delayed calls by name, button bindings and the
// simulator's console all use that one table.
//
//   TAPDRIFT_CLASS(PathgeneratorNS::PathGenerator, "PathGenerator", platform::core::Behaviour) {
//     c.field("ShiftSpeed", &PathGenerator::ShiftSpeed);
//     c.static_field("alter_addpath", &GameContext::alter_addpath);
//     c.method("DisplayAd", &PathGenerator::DisplayAd);
//   }
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/core/world.h"

namespace platform::core {

// Maps references inside a copy from the original's objects to the copy's objects.
using RefRemap = std::function<ObjectRef(ObjectRef)>;

struct FieldInfo {
  std::string name;
  bool is_static = false;
  bool read_only = false;
  std::string (*type_name)() = nullptr;
  // Reads the field (of the instance's world for a static field).
  std::function<Value(const Component*)> get;
  // Writes the field; returns an empty string on success, else what was wrong with the value.
  std::function<std::string(Component*, const Value&)> set;
  // Static fields only: the same, in `world` (no instance needed).
  std::function<Value(World&)> get_static;
  std::function<std::string(World&, const Value&)> set_static;
  // Re-points object and component references of a fresh copy (null when the field holds none).
  std::function<void(Component*, const RefRemap&)> remap;
  // Structured scene data (an animator's clips, a particle effect's settings): when set, the
  // scene loader hands the field's JSON to this instead of converting it to a Value first.
  std::function<std::string(Component*, const nlohmann::json&)> set_json;
};

struct MethodInfo {
  std::string name;
  std::function<void(Component&)> call;
};

class ClassInfo {
 public:
  std::string name;
  std::type_index type = typeid(void);
  // The registered C++ base (Behaviour, Component, ...), looked up when first needed so that
  // files may register in any order.
  std::type_index base_type = typeid(void);
  const ClassInfo* base() const;
  bool is_behaviour = false;
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  // Looks in this class, then its bases.
  const FieldInfo* find_field(std::string_view n) const;
  const MethodInfo* find_method(std::string_view n) const;
  bool derives_from(const ClassInfo& other) const;
};

class ClassRegistry {
 public:
  static ClassRegistry& instance();
  ClassInfo& add(std::unique_ptr<ClassInfo> info);
  const ClassInfo* find(std::string_view name) const;
  const ClassInfo* find(std::type_index type) const;
  template <class T>
  const ClassInfo* find() const {
    return find(std::type_index(typeid(T)));
  }
  const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }

 private:
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::unordered_map<std::string, ClassInfo*> by_name_;
  std::unordered_map<std::type_index, ClassInfo*> by_type_;
};

// Name of a registered class for messages, or "component" before it is known.
std::string class_name_of(std::type_index t);

// ---- Field codecs: how a C++ member type reads from and writes to a Value --------------------

template <class M, class = void>
struct FieldCodec;

std::string expect_number(const Value& v, double& out);

template <>
struct FieldCodec<bool> {
  static std::string type_name() { return "bool"; }
  static Value get(const bool& m) { return Value(m); }
  static std::string set(bool& m, const Value& v) {
    if (v.is<bool>()) return m = v.as<bool>(), "";
    if (v.is<std::int64_t>() && (v.as<std::int64_t>() == 0 || v.as<std::int64_t>() == 1))
      return m = v.as<std::int64_t>() == 1, "";
    return std::string("expected a bool, got ") + v.kind_name();
  }
};

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_integral_v<M> && !std::is_same_v<M, bool>>> {
  static std::string type_name() { return "int"; }
  static Value get(const M& m) { return Value(static_cast<std::int64_t>(m)); }
  static std::string set(M& m, const Value& v) {
    if (!v.is<std::int64_t>()) return std::string("expected an integer, got ") + v.kind_name();
    m = static_cast<M>(v.as<std::int64_t>());
    return "";
  }
};

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_floating_point_v<M>>> {
  static std::string type_name() { return "float"; }
  static Value get(const M& m) { return Value(static_cast<double>(m)); }
  static std::string set(M& m, const Value& v) {
    double d;
    auto err = expect_number(v, d);
    if (err.empty()) m = static_cast<M>(d);
    return err;
  }
};

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_enum_v<M>>> {
  static std::string type_name() { return "int"; }
  static Value get(const M& m) { return Value(static_cast<std::int64_t>(m)); }
  static std::string set(M& m, const Value& v) {
    if (!v.is<std::int64_t>()) return std::string("expected an integer, got ") + v.kind_name();
    m = static_cast<M>(v.as<std::int64_t>());
    return "";
  }
};

template <>
struct FieldCodec<std::string> {
  static std::string type_name() { return "text"; }
  static Value get(const std::string& m) { return Value(m); }
  static std::string set(std::string& m, const Value& v) {
    if (!v.is<std::string>()) return std::string("expected a text, got ") + v.kind_name();
    m = v.as<std::string>();
    return "";
  }
};

// Vectors and colours take a list of numbers of the right length, or their own kind.
std::string numbers_of(const Value& v, std::size_t n, float* out, const char* what);

template <>
struct FieldCodec<glm::vec2> {
  static std::string type_name() { return "vector2"; }
  static Value get(const glm::vec2& m) { return Value(m); }
  static std::string set(glm::vec2& m, const Value& v) { return numbers_of(v, 2, &m.x, "a vector of 2 numbers"); }
};
template <>
struct FieldCodec<glm::vec3> {
  static std::string type_name() { return "vector3"; }
  static Value get(const glm::vec3& m) { return Value(m); }
  static std::string set(glm::vec3& m, const Value& v) { return numbers_of(v, 3, &m.x, "a vector of 3 numbers"); }
};
template <>
struct FieldCodec<glm::vec4> {
  static std::string type_name() { return "vector4"; }
  static Value get(const glm::vec4& m) { return Value(m); }
  static std::string set(glm::vec4& m, const Value& v) { return numbers_of(v, 4, &m.x, "a vector of 4 numbers"); }
};
template <>
struct FieldCodec<Color> {
  static std::string type_name() { return "colour"; }
  static Value get(const Color& m) { return Value(m); }
  static std::string set(Color& m, const Value& v);
};
template <>
struct FieldCodec<Color32> {
  static std::string type_name() { return "colour32"; }
  static Value get(const Color32& m) { return Value(m); }
  static std::string set(Color32& m, const Value& v);
};

template <>
struct FieldCodec<ObjectRef> {
  static std::string type_name() { return "object"; }
  static Value get(const ObjectRef& m) { return Value(m); }
  static std::string set(ObjectRef& m, const Value& v);
  static void remap(ObjectRef& m, const RefRemap& f) { m = f(m); }
};

// A reference to a component: set from an object (its first component of that class) or from a
// component of that class.
std::string set_component_ref(ComponentRef& out, const Value& v, const std::function<bool(Component*)>& fits,
                              const std::string& type);
ComponentRef remap_component_ref(const ComponentRef& m, const RefRemap& f, const std::function<bool(Component*)>& fits);

template <class C>
struct FieldCodec<Handle<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
  static std::string type_name() { return class_name_of(typeid(C)); }
  static bool fits(Component* c) { return dynamic_cast<C*>(c) != nullptr; }
  static Value get(const Handle<C>& m) { return Value(ComponentRef(m)); }
  static std::string set(Handle<C>& m, const Value& v) {
    ComponentRef r;
    auto err = set_component_ref(r, v, &fits, type_name());
    if (err.empty()) m = Handle<C>(r.world(), r.index(), r.generation());
    return err;
  }
  static void remap(Handle<C>& m, const RefRemap& f) {
    auto r = remap_component_ref(m, f, &fits);
    m = Handle<C>(r.world(), r.index(), r.generation());
  }
};

template <class M>
concept Remappable = requires(M& m, const RefRemap& f) {
  FieldCodec<M>::remap(m, f);
};

template <class E>
struct FieldCodec<std::vector<E>> {
  static std::string type_name() { return "list of " + FieldCodec<E>::type_name(); }
  static Value get(const std::vector<E>& m) {
    ValueList l;
    l.reserve(m.size());
    for (auto& e : m) l.push_back(FieldCodec<E>::get(e));
    return Value(std::move(l));
  }
  static std::string set(std::vector<E>& m, const Value& v) {
    if (!v.is<ValueList>()) return std::string("expected a list, got ") + v.kind_name();
    std::vector<E> out(v.as<ValueList>().size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      auto err = FieldCodec<E>::set(out[i], v.as<ValueList>()[i]);
      if (!err.empty()) return "element " + std::to_string(i) + ": " + err;
    }
    m = std::move(out);
    return "";
  }
  static void remap(std::vector<E>& m, const RefRemap& f) requires Remappable<E> {
    for (auto& e : m) FieldCodec<E>::remap(e, f);
  }
};

template <class E, std::size_t N>
struct FieldCodec<std::array<E, N>> {
  static std::string type_name() { return "array of " + std::to_string(N) + " " + FieldCodec<E>::type_name(); }
  static Value get(const std::array<E, N>& m) {
    ValueList l;
    for (auto& e : m) l.push_back(FieldCodec<E>::get(e));
    return Value(std::move(l));
  }
  static std::string set(std::array<E, N>& m, const Value& v) {
    if (!v.is<ValueList>()) return std::string("expected a list, got ") + v.kind_name();
    auto& l = v.as<ValueList>();
    if (l.size() > N) return "expected at most " + std::to_string(N) + " elements";
    std::array<E, N> out = m;
    for (std::size_t i = 0; i < l.size(); ++i) {
      auto err = FieldCodec<E>::set(out[i], l[i]);
      if (!err.empty()) return "element " + std::to_string(i) + ": " + err;
    }
    m = out;
    return "";
  }
  static void remap(std::array<E, N>& m, const RefRemap& f) requires Remappable<E> {
    for (auto& e : m) FieldCodec<E>::remap(e, f);
  }
};

// ---- Registration -------------------------------------------------------------------------------

// A member field's type name, getter, setter and remapper, made once per field type rather than
// once per class and field type: the member is reached through the component's base class, so
// every class's float fields share one getter (a page downloads each copy).
template <class M>
void bind_member_field(FieldInfo& f, M Component::*member) {
  f.type_name = &FieldCodec<M>::type_name;
  f.get = [member](const Component* c) { return FieldCodec<M>::get(c->*member); };
  f.set = [member](Component* c, const Value& v) { return FieldCodec<M>::set(c->*member, v); };
  if constexpr (Remappable<M>) f.remap = [member](Component* c, const RefRemap& r) { FieldCodec<M>::remap(c->*member, r); };
}

// An operation's call, made once per return type likewise; a routine's (B: the behaviour base
// that runs routines) starts a run of it.
template <class R>
void bind_method(MethodInfo& m, R (Component::*fn)()) {
  m.call = [fn](Component& c) { (c.*fn)(); };
}
template <class B, class R>
void bind_routine(MethodInfo& m, R (B::*fn)()) {
  m.call = [fn](Component& c) {
    auto& b = static_cast<B&>(c);
    b.start_routine((b.*fn)());
  };
}

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  template <class M>
  ClassBuilder& field(std::string_view name, M T::*member) {
    FieldInfo f;
    f.name = name;
    // T's member, reached from T's Component base, is still T's member: every component the field
    // is read on is a T (T derives from Component, never virtually).
    bind_member_field(f, static_cast<M Component::*>(member));
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field of the class rather than of an instance ("static"): one value per world, the member
  // `member` of the world's state S (World::state), which starts at S's initial values when the
  // world is made and keeps its value across scene loads.
  template <class S, class M>
  ClassBuilder& static_field(std::string_view name, M S::*member) {
    FieldInfo f;
    f.name = name;
    f.is_static = true;
    f.type_name = &FieldCodec<M>::type_name;
    f.get_static = [member](World& w) { return FieldCodec<M>::get(w.template state<S>().*member); };
    f.set_static = [member](World& w, const Value& v) { return FieldCodec<M>::set(w.template state<S>().*member, v); };
    f.get = [get = f.get_static](const Component* c) { return get(c->world()); };
    f.set = [set = f.set_static](Component* c, const Value& v) { return set(c->world(), v); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A property computed by functions (engine components expose their state this way).
  template <class M>
  ClassBuilder& property(std::string_view name, std::function<M(const T&)> getter,
                         std::function<void(T&, const M&)> setter = nullptr) {
    FieldInfo f;
    f.name = name;
    f.type_name = &FieldCodec<M>::type_name;
    f.read_only = !setter;
    f.get = [getter](const Component* c) { return FieldCodec<M>::get(getter(*static_cast<const T*>(c))); };
    if (setter)
      f.set = [setter](Component* c, const Value& v) {
        M m{};
        auto err = FieldCodec<M>::set(m, v);
        if (err.empty()) setter(*static_cast<T*>(c), m);
        return err;
      };
    else
      f.set = [](Component*, const Value&) { return std::string("read-only"); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // Structured data read straight from the scene file's JSON; `reader` returns "" or the error.
  // The value is copied with the component (copy constructor), so it needs no remapping.
  ClassBuilder& json_field(std::string_view name, std::function<std::string(T&, const nlohmann::json&)> reader,
                           std::function<Value(const T&)> getter = nullptr) {
    FieldInfo f;
    f.name = name;
    f.type_name = [] { return std::string("structured data"); };
    f.get = [getter](const Component* c) { return getter ? getter(*static_cast<const T*>(c)) : Value(); };
    f.set = [](Component*, const Value&) { return std::string("structured data is set from the scene file"); };
    f.set_json = [reader](Component* c, const nlohmann::json& j) { return reader(*static_cast<T*>(c), j); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // An operation without arguments; a routine operation starts a run of that routine.
  template <class R>
  ClassBuilder& method(std::string_view name, R (T::*fn)()) {
    MethodInfo m;
    m.name = name;
    // As with fields: T's operation, called on a T through its base.
    if constexpr (std::is_same_v<R, Routine>)
      bind_routine(m, static_cast<R (Behaviour::*)()>(fn));
    else
      bind_method(m, static_cast<R (Component::*)()>(fn));
    info_.methods.push_back(std::move(m));
    return *this;
  }

 private:
  ClassInfo& info_;
};

template <class T, class Base>
ClassInfo& register_class(std::string name, ClassRegistry& registry = ClassRegistry::instance()) {
  auto info = std::make_unique<ClassInfo>();
  info->name = std::move(name);
  info->type = typeid(T);
  info->is_behaviour = std::is_base_of_v<Behaviour, T>;
  if constexpr (!std::is_same_v<T, Base>) info->base_type = typeid(Base);
  if constexpr (!std::is_abstract_v<T>) {
    info->create = [] { return std::unique_ptr<Component>(new T()); };
    info->clone = [](const Component& c) { return std::unique_ptr<Component>(new T(static_cast<const T&>(c))); };
  }
  return registry.add(std::move(info));
}

// Registers the base classes of all components; called by the registry on first use.
void register_core_classes(ClassRegistry& r);

}  // namespace platform::core

// Registers class T (with its C++ base Base, already registered) under `name`. The block that
// follows receives `c`, a ClassBuilder<T>. Registration runs during static initialisation; the
// registry is a function-local static, so the order of files does not matter as long as a base
// is registered in the same file or through register_core_classes.
#define TAPDRIFT_CLASS_CAT2(a, b) a##b
#define TAPDRIFT_CLASS_CAT(a, b) TAPDRIFT_CLASS_CAT2(a, b)
#define TAPDRIFT_CLASS(T, NAME, BASE)                                                                 \
  static void TAPDRIFT_CLASS_CAT(tapdrift_reflect_, __LINE__)(::platform::core::ClassBuilder<T> & c); \
  static const bool TAPDRIFT_CLASS_CAT(tapdrift_registered_, __LINE__) = [] {                         \
    ::platform::core::ClassBuilder<T> b(::platform::core::register_class<T, BASE>(NAME));             \
    TAPDRIFT_CLASS_CAT(tapdrift_reflect_, __LINE__)(b);                                               \
    return true;                                                                                      \
  }();                                                                                                \
  static void TAPDRIFT_CLASS_CAT(tapdrift_reflect_, __LINE__)(::platform::core::ClassBuilder<T> & c)
