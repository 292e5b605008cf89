// The class registry and the codecs that are not templates.
#include "platform/core/reflect.h"

#include "platform/core/world.h"

namespace platform::core {

// Looks up registered classes by name or C++ type and converts loosely typed Values into colours,
// numbers and references. A class's fields and methods are found by walking from its own record
// through base() to the root. The setters share one convention: an empty string means the value
// was accepted, other text says what was wrong. References take two paths: set_component_ref
// resolves one from a Value, and remap_component_ref moves one from an original object to its
// copy.
ClassRegistry& ClassRegistry::instance() {
  static ClassRegistry* registry = [] {
    auto* r = new ClassRegistry();  // lives for the whole process, used by static initialisers
    // Gets `*r` directly because instance() can't be entered again while its static is still being
    // initialised.
    register_core_classes(*r);
    return r;
  }();
  return *registry;
}

// The maps point at records owned by `classes_` through unique_ptr, so growth of that vector
// leaves them valid. Registering a name or type again redirects the lookup to the newer record;
// the older one stays in `classes_`.
ClassInfo& ClassRegistry::add(std::unique_ptr<ClassInfo> info) {
  ClassInfo* raw = info.get();
  classes_.push_back(std::move(info));
  by_name_[raw->name] = raw;
  by_type_[raw->type] = raw;
  return *raw;
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : it->second;
}

const ClassInfo* ClassRegistry::find(std::type_index type) const {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

// Null ends the walks below: for a class registered as its own base, whose `base_type` stays void,
// and for a base that isn't registered.
const ClassInfo* ClassInfo::base() const {
  if (base_type == std::type_index(typeid(void))) return nullptr;
  return ClassRegistry::instance().find(base_type);
}

// The most derived class is searched first, so its field hides a base field of the same name. The
// pointer refers into the `fields` vector and is invalidated if that vector reallocates.
const FieldInfo* ClassInfo::find_field(std::string_view n) const {
  for (const ClassInfo* c = this; c; c = c->base())
    for (auto& f : c->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* ClassInfo::find_method(std::string_view n) const {
  for (const ClassInfo* c = this; c; c = c->base())
    for (auto& m : c->methods)
      if (m.name == n) return &m;
  return nullptr;
}

// Compares record addresses, and a class counts as deriving from itself.
bool ClassInfo::derives_from(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base())
    if (c == &other) return true;
  return false;
}

std::string class_name_of(std::type_index t) {
  if (auto* c = ClassRegistry::instance().find(t)) return c->name;
  return "component";
}

std::string expect_number(const Value& v, double& out) {
  if (v.number(out)) return "";
  return std::string("expected a number, got ") + v.kind_name();
}

// `out` must have room for `n` floats. A list must have exactly `n` elements, integers or floats
// as Value::number accepts them.
std::string numbers_of(const Value& v, std::size_t n, float* out, const char* what) {
  if (n == 2 && v.is<glm::vec2>()) return out[0] = v.as<glm::vec2>().x, out[1] = v.as<glm::vec2>().y, "";
  if (n == 3 && v.is<glm::vec3>()) {
    auto x = v.as<glm::vec3>();
    out[0] = x.x, out[1] = x.y, out[2] = x.z;
    return "";
  }
  if (!v.is<ValueList>() || v.as<ValueList>().size() != n)
    return std::string("expected ") + what + ", got " + v.kind_name();
  for (std::size_t i = 0; i < n; ++i) {
    double d;
    if (!v.as<ValueList>()[i].number(d)) return std::string("expected ") + what;
    out[i] = static_cast<float>(d);
  }
  return "";
}

std::string FieldCodec<Color>::set(Color& m, const Value& v) {
  if (v.is<Color>()) return m = v.as<Color>(), "";
  if (v.is<Color32>()) return m = to_color(v.as<Color32>()), "";
  if (v.is<ValueList>() && v.as<ValueList>().size() == 3) {
    // Read into a local array, so `m` changes only when all three are numbers; alpha then becomes
    // 1.
    float f[3];
    auto err = numbers_of(v, 3, f, "a colour (r, g, b[, a]) with channels 0 to 1");
    if (err.empty()) m = {f[0], f[1], f[2], 1.0f};
    return err;
  }
  return numbers_of(v, 4, &m.r, "a colour (r, g, b[, a]) with channels 0 to 1");
}

std::string FieldCodec<Color32>::set(Color32& m, const Value& v) {
  if (v.is<Color32>()) return m = v.as<Color32>(), "";
  if (v.is<Color>()) return m = to_color32(v.as<Color>()), "";
  if (!v.is<ValueList>() || (v.as<ValueList>().size() != 4 && v.as<ValueList>().size() != 3))
    return std::string("expected an 8-bit colour (r, g, b[, a]), got ") + v.kind_name();
  auto& l = v.as<ValueList>();
  // Alpha starts at 255, so the list (255, 128, 0) gives an opaque {255, 128, 0, 255}.
  std::uint8_t ch[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < l.size(); ++i) {
    // Checked before the narrowing cast, which would turn 256 into 0.
    if (!l[i].is<std::int64_t>() || l[i].as<std::int64_t>() < 0 || l[i].as<std::int64_t>() > 255)
      return "expected 8-bit colour channels, integers 0 to 255";
    ch[i] = static_cast<std::uint8_t>(l[i].as<std::int64_t>());
  }
  m = {ch[0], ch[1], ch[2], ch[3]};
  return "";
}

std::string FieldCodec<ObjectRef>::set(ObjectRef& m, const Value& v) {
  if (v.is_null()) return m = {}, "";
  if (v.is<ObjectRef>()) return m = v.as<ObjectRef>(), "";
  if (v.is<ComponentRef>()) {
    auto* c = v.as<ComponentRef>().get();
    // A reference whose component is gone clears the field and still counts as success.
    m = c ? c->object_ref() : ObjectRef();
    return "";
  }
  return std::string("expected an object, got ") + v.kind_name();
}

std::string set_component_ref(ComponentRef& out, const Value& v, const std::function<bool(Component*)>& fits,
                              const std::string& type) {
  if (v.is_null()) return out = {}, "";
  Object* o = nullptr;
  if (v.is<ComponentRef>()) {
    auto* c = v.as<ComponentRef>().get();
    // A fitting component is kept as given; searching its object first could replace it with an
    // earlier one of the same class.
    if (c && fits(c)) return out = v.as<ComponentRef>(), "";
    o = c ? &c->object() : nullptr;
  } else if (v.is<ObjectRef>()) {
    o = v.as<ObjectRef>().get();
  } else {
    return "expected a reference to " + type + ", got " + std::string(v.kind_name());
  }
  if (!o) return "the reference is empty";
  for (auto& c : o->components())
    if (fits(c.get())) return out = c->handle(), "";
  return "object \"" + o->name() + "\" has no " + type;
}

ComponentRef remap_component_ref(const ComponentRef& m, const RefRemap& f,
                                 const std::function<bool(Component*)>& fits) {
  auto* c = m.get();
  if (!c) return m;
  const ObjectRef from = c->object_ref();
  const ObjectRef to = f(from);
  // An object the remapper leaves unchanged keeps its reference as it was.
  if (to == from) return m;
  auto* target = to.get();
  if (!target) return {};
  // The component in the same place: the n-th component of the same class on the copy.
  std::size_t nth = 0;
  for (auto& x : c->object().components()) {
    if (x.get() == c) break;
    if (x->class_info().name == c->class_info().name) ++nth;
  }
  // `nth--` comes last so that only matching components count down. With components A, B, A and a
  // reference to the second A, `nth` is 1: the copy's first A lowers it to 0, B is skipped, and
  // the second A is returned.
  for (auto& x : target->components())
    if (x->class_info().name == c->class_info().name && fits(x.get()) && nth-- == 0) return x->handle();
  return {};
}

void register_core_classes(ClassRegistry& r) {
  // Component names itself as base, which leaves its `base_type` void and makes it the root of the
  // chain.
  ClassBuilder<Component> component(register_class<Component, Component>("Component", r));
  component.property<bool>(
      "enabled", [](const Component& c) { return c.enabled(); },
      [](Component& c, const bool& on) { c.set_enabled(on); });
  register_class<Behaviour, Component>("Behaviour", r);
}

}  // namespace platform::core
