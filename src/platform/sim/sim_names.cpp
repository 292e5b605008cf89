// Reading NAMEs: parsing roots and steps, then walking them through the world.
#include "platform/sim/sim_names.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/core/world.h"
#include "host/host.h"
#include "platform/sim/sim_registry.h"

namespace platform::sim {

using core::Value;

namespace {

// A name added here also needs its branch in object_property, whose last line treats whatever is
// left as `collides`.
constexpr const char* k_object_properties[] = {
    "name", "active", "activeInHierarchy", "position", "localPosition", "localScale", "rotation", "localRotation",
    "tag",  "layer",  "childCount",        "parent",   "rendered",      "collides"};
// A subset of the list above. A name added here needs a branch in write_object_property, or its
// value would be read as a vector and then dropped.
constexpr const char* k_writable_object_properties[] = {
    "name", "active", "tag", "layer", "position", "localPosition", "localScale", "rotation", "localRotation"};
constexpr const char* k_parts[] = {"x", "y", "z", "w", "r", "g", "b", "a"};

// Taking the array by reference lets N be deduced, so the lists carry no separate length.
template <std::size_t N>
bool one_of(std::string_view s, const char* const (&list)[N]) {
  for (auto* p : list)
    if (s == p) return true;
  return false;
}

bool is_object_property(std::string_view p) { return one_of(p, k_object_properties); }

// A property name means something if the object model has it or some registered class has a
// field of that name; anything else is a typo, caught when the script is read.
bool is_known_property(std::string_view p) {
  // This tells whether the word exists at all, not whether it fits the value it is applied to:
  // `.count` on a vector passes here and is refused by apply_step.
  if (p == "count" || is_object_property(p) || one_of(p, k_parts)) return true;
  for (const auto& c : core::ClassRegistry::instance().classes())
    for (const auto& f : c->fields)
      if (f.name == p) return true;
  return false;
}

// The cast matters for bytes above 127: where char is signed they would be negative, which isalnum
// does not allow.
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Expects `i` at the '[' and leaves it just past the ']'. For "[12]" from 0, the digits start at
// 1, the scan stops at 3 and `i` ends at 4. On a fault `i` may be left in the middle, so the
// caller must stop.
std::string parse_index(std::string_view t, std::size_t& i, std::size_t& out) {
  // At '['.
  const std::size_t start = ++i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  // Covers "[]", a sign, a letter among the digits and a missing bracket.
  if (i == start || i >= t.size() || t[i] != ']') return "expected [INDEX] with a whole number";
  const std::string_view digits = t.substr(start, i - start);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || end != digits.data() + digits.size())
    return "the index " + std::string(digits) + " is too large";
  ++i;
  return "";
}

// Takes the whole name with the position where the steps begin. ".child[2].name" becomes two
// steps, child 2 and property name. Steps read before a fault stay in the list.
std::string parse_steps(std::string_view t, std::size_t i, std::vector<NameStep>& steps) {
  while (i < t.size()) {
    NameStep s;
    // The position of the '.' or '[' in the full text; write_name cuts the text there to name what
    // a failed write was aimed at.
    s.start = i;
    if (t[i] == '[') {
      s.kind = NameStep::Kind::index;
      auto err = parse_index(t, i, s.index);
      if (!err.empty()) return err;
    } else if (t[i] == '.') {
      const std::size_t start = ++i;
      while (i < t.size() && is_ident_char(t[i])) ++i;
      const std::string_view word = t.substr(start, i - start);
      if (word.empty()) return "a property name is missing after '.'";
      // Tested before the property lookup, so in a step `child` means a child object even if some
      // class has a field of that name.
      if (word == "child") {
        if (i >= t.size() || t[i] != '[') return ".child needs an index: .child[I]";
        s.kind = NameStep::Kind::child;
        auto err = parse_index(t, i, s.index);
        if (!err.empty()) return err;
      } else {
        if (!is_known_property(word)) return "unknown property \"" + std::string(word) + "\"";
        s.property = word;
      }
    } else {
      return "unexpected \"" + std::string(t.substr(i)) + "\"";
    }
    steps.push_back(std::move(s));
  }
  return "";
}

// A component stands for the object it sits on. Null comes back for a reference whose target is
// gone and for a value of any other kind.
core::Object* object_of(const Value& v) {
  if (v.is<core::ObjectRef>()) return v.as<core::ObjectRef>().get();
  if (auto* c = v.is<core::ComponentRef>() ? v.as<core::ComponentRef>().get() : nullptr) return &c->object();
  return nullptr;
}

// Walks up the base classes, so a class whose own name ends otherwise still counts if it derives
// from, say, a BoxCollider. The size test keeps the subtraction from wrapping on short names.
bool class_named(const core::ClassInfo& info, std::string_view suffix) {
  for (const core::ClassInfo* ci = &info; ci; ci = ci->base())
    if (ci->name.size() >= suffix.size() &&
        ci->name.compare(ci->name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  return false;
}

// `rendered` and `collides`: the first component with a field of that name, else the first
// component of a renderer (collider) class says whether it is on.
Value switch_of(const core::Object& o, const char* field, const char* class_suffix) {
  // All components are searched for the field before any is judged by its class, so the field wins
  // even on a later component. With neither, the answer is null rather than false.
  for (auto& c : o.components())
    if (auto* f = c->class_info().find_field(field)) return f->get(c.get());
  for (const auto& c : o.components())
    if (class_named(c->class_info(), class_suffix)) return Value(c->enabled());
  return Value();
}

// The caller must have checked `p` with is_object_property: there is no branch for an unknown
// name.
Value object_property(const core::Object& o, std::string_view p) {
  const auto& t = o.transform();
  if (p == "name") return Value(o.name());
  if (p == "active") return Value(o.active_self());
  if (p == "activeInHierarchy") return Value(o.active_in_hierarchy());
  if (p == "position") return Value(t.position());
  if (p == "localPosition") return Value(t.local_position());
  if (p == "localScale") return Value(t.local_scale());
  if (p == "rotation") return Value(t.euler_angles());
  if (p == "localRotation") return Value(t.local_euler_angles());
  if (p == "tag") return Value(o.tag());
  if (p == "layer") return Value(o.layer());
  if (p == "childCount") return Value(static_cast<std::int64_t>(o.child_count()));
  // Given as a reference, so further steps can follow it, as in `.parent.name`; an object at the
  // top gives null.
  if (p == "parent") return o.parent() ? Value(o.parent()->handle()) : Value();
  if (p == "rendered") return switch_of(o, "rendered", "Renderer");
  return switch_of(o, "collides", "Collider");
}

// The first component of `o` whose class has the field, or null.
core::Component* component_with(const core::Object& o, std::string_view field, const core::FieldInfo*& f) {
  // The assignment in the condition is meant: `f` leaves as the field of the component returned,
  // or null when none has it.
  for (auto& c : o.components())
    if ((f = c->class_info().find_field(field))) return c.get();
  return nullptr;
}

// Reads `n` floats in a row, the letter names[i] standing for f[i]: part "z" of (1, 2, 3) is found
// at i = 2 and gives 3. `f` may point into `out` itself, which works because the number is copied
// into a new Value before `out` is replaced.
std::string part_of(const float* f, int n, std::string_view p, const char* names, const char* what, Value& out) {
  for (int i = 0; i < n; ++i)
    if (p.size() == 1 && p[0] == names[i]) return out = Value(static_cast<double>(f[i])), "";
  return std::string("a ") + what + " has no part \"" + std::string(p) + "\"";
}

// Replaces `cur` with what the step leads to. A step that does not suit the kind of value is an
// error, but a place with nothing in it gives null, so a long name through a missing object reads
// as null to its end.
std::string apply_step(const NameStep& s, Value& cur) {
  if (cur.is_null()) return "";  // nothing there stays nothing
  switch (s.kind) {
    case NameStep::Kind::index: {
      if (!cur.is<core::ValueList>()) return "[" + std::to_string(s.index) + "] needs a list, got " + cur.kind_name();
      const auto& l = cur.as<core::ValueList>();
      // The element is copied out first: `l` lives inside `cur`, and assigning straight from it
      // would read from what is being replaced. An index past the end gives null.
      Value next = s.index < l.size() ? l[s.index] : Value();
      cur = std::move(next);
      return "";
    }
    case NameStep::Kind::child: {
      if (!cur.is<core::ObjectRef>() && !cur.is<core::ComponentRef>())
        return ".child[" + std::to_string(s.index) + "] needs an object, got " + cur.kind_name();
      // A component is taken as its object, so `.child[0]` works on either. A reference that has
      // lost its target gives null.
      auto* o = object_of(cur);
      auto* c = o ? o->child(s.index) : nullptr;
      cur = c ? Value(c->handle()) : Value();
      return "";
    }
    case NameStep::Kind::property:
      break;
  }
  const std::string& p = s.property;
  if (cur.is<core::ValueList>()) {
    if (p != "count") return "." + p + " does not apply to a list (it has [I] and .count)";
    cur = Value(static_cast<std::int64_t>(cur.as<core::ValueList>().size()));
    return "";
  }
  if (cur.is<glm::vec2>()) return part_of(&cur.as<glm::vec2>().x, 2, p, "xy", "vector", cur);
  if (cur.is<glm::vec3>()) return part_of(&cur.as<glm::vec3>().x, 3, p, "xyz", "vector", cur);
  if (cur.is<glm::vec4>()) return part_of(&cur.as<glm::vec4>().x, 4, p, "xyzw", "vector", cur);
  if (cur.is<core::Color>()) return part_of(&cur.as<core::Color>().r, 4, p, "rgba", "colour", cur);
  // The channels are copied to floats so that part_of can serve here too. Its double is then
  // turned back into an integer: a green of 128 becomes 128.0 and ends as the whole number 128.
  if (cur.is<core::Color32>()) {
    const auto c = cur.as<core::Color32>();
    const float f[4] = {float(c.r), float(c.g), float(c.b), float(c.a)};
    auto err = part_of(f, 4, p, "rgba", "colour", cur);
    if (err.empty()) cur = Value(static_cast<std::int64_t>(cur.as<double>()));
    return err;
  }
  if (cur.is<core::ComponentRef>()) {
    auto* c = cur.as<core::ComponentRef>().get();
    if (!c) return cur = Value(), "";
    // The component's own field comes first. If it has none of that name, `cur` becomes its object
    // and the block below goes on from there, which is how `.position` works on a component.
    if (auto* f = c->class_info().find_field(p)) return cur = f->get(c), "";
    cur = Value(c->object().handle());
  }
  if (cur.is<core::ObjectRef>()) {
    auto* o = cur.as<core::ObjectRef>().get();
    if (!o) return cur = Value(), "";
    // Object properties hide component fields of the same name; such a field can still be reached
    // through its class.
    if (is_object_property(p)) return cur = object_property(*o, p), "";
    const core::FieldInfo* f = nullptr;
    auto* c = component_with(*o, p, f);
    // No component with the field gives null, not an error, since the name was found in some
    // registered class when the script was read.
    cur = c ? f->get(c) : Value();
    return "";
  }
  return "." + p + " does not apply to a " + cur.kind_name();
}

// Done when the write runs, because a bare word names an object that must be in the scene at that
// moment. Lists are converted item by item through this same function, and the first bad item ends
// it with `out` unchanged.
std::string to_value(core::World& w, const WrittenValue& v, Value& out) {
  using K = WrittenValue::Kind;
  switch (v.kind) {
    case K::null:
      out = Value();
      return "";
    case K::boolean:
      out = Value(v.boolean);
      return "";
    case K::integer:
      out = Value(v.integer);
      return "";
    case K::number:
      out = Value(v.number);
      return "";
    case K::text:
      out = Value(v.text);
      return "";
    case K::word: {
      auto* o = w.find(v.text);
      if (!o) return "no object \"" + v.text + "\" in the scene (write texts in double quotes)";
      out = Value(o->handle());
      return "";
    }
    // What remains is a list; an empty one is valid.
    default: {
      core::ValueList l;
      for (const auto& item : v.items) {
        Value e;
        auto err = to_value(w, item, e);
        if (!err.empty()) return err;
        l.push_back(std::move(e));
      }
      out = Value(std::move(l));
      return "";
    }
  }
}

std::string write_object_property(core::Object& o, std::string_view p, const Value& v) {
  if (!one_of(p, k_writable_object_properties)) return "the object property " + std::string(p) + " cannot be written";
  if (p == "name" || p == "tag") {
    std::string s;
    // The codec converts the value or returns a message. The object is touched only after an empty
    // message, so a value of the wrong type changes nothing.
    auto err = core::FieldCodec<std::string>::set(s, v);
    if (err.empty()) p == "name" ? o.set_name(s) : o.set_tag(s);
    return err;
  }
  if (p == "active") {
    bool b = false;
    auto err = core::FieldCodec<bool>::set(b, v);
    if (err.empty()) o.set_active(b);
    return err;
  }
  if (p == "layer") {
    int l = 0;
    auto err = core::FieldCodec<int>::set(l, v);
    if (err.empty() && (l < 0 || l > 31)) err = "a layer is 0 to 31";
    if (err.empty()) o.set_layer(l);
    return err;
  }
  // The five properties left over all take a vector, the two rotations as Euler angles. One of the
  // tests below matches.
  glm::vec3 x;
  auto err = core::FieldCodec<glm::vec3>::set(x, v);
  if (!err.empty()) return err;
  auto& t = o.transform();
  if (p == "position") t.set_position(x);
  if (p == "localPosition") t.set_local_position(x);
  if (p == "localScale") t.set_local_scale(x);
  if (p == "rotation") t.set_euler_angles(x);
  if (p == "localRotation") t.set_local_euler_angles(x);
  return "";
}

// An empty result means written; a fault found by the field's own setter is passed on.
std::string write_field(core::Component* c, const core::FieldInfo& f, const Value& v) {
  if (f.read_only || f.set_json) return "the field " + f.name + " cannot be written";
  return f.set(c, v);
}

}  // namespace

// Forms are tried in a fixed order: `object:` and `pref:`, then roots added by modules, then the
// bare words, then a class. A module root thus comes before a class. `out` is reset at the start
// and may be half filled after a fault, so it must not be used then.
std::string parse_name(std::string_view t, Name& out) {
  out = Name();
  out.text = std::string(t);
  if (t.empty()) return "a NAME is missing";
  if (t.substr(0, 7) == "object:") {
    std::size_t i = 7;
    // Quotes let an object's name hold the characters that begin a step. `object:"a.b".tag` is
    // object a.b with the step tag, while `object:a.b` is object a with the step b.
    if (i < t.size() && t[i] == '"') {
      const auto close = t.find('"', i + 1);
      if (close == std::string_view::npos) return "the object name is missing its closing quote";
      out.key = std::string(t.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      while (i < t.size() && t[i] != '.' && t[i] != '[') ++i;
      out.key = std::string(t.substr(7, i - 7));
    }
    if (out.key.empty()) return "object: needs a name";
    out.root = Name::Root::object;
    return parse_steps(t, i, out.steps);
  }
  if (t.substr(0, 5) == "pref:") {
    // The whole rest is the key, dots and brackets included, so a preference takes no steps.
    out.key = std::string(t.substr(5));
    if (out.key.empty()) return "pref: needs a key";
    out.root = Name::Root::pref;
    return "";
  }
  if (auto* root = SimRegistry::instance().find_root(t)) {
    out.root = Name::Root::module;
    out.module = root;
    // The module sees its key without the prefix. A root without a check accepts any key here.
    out.key = std::string(t.substr(root->prefix.size()));
    return root->check ? root->check(out.key) : "";
  }
  if (t == "time") return out.root = Name::Root::time, "";
  if (t == "frame") return out.root = Name::Root::frame, "";
  if (t == "timeScale") return out.root = Name::Root::time_scale, "";

  std::size_t i = 0;
  while (i < t.size() && t[i] != '.' && t[i] != '[') ++i;
  const std::string cls(t.substr(0, i));
  out.cls = core::ClassRegistry::instance().find(cls);
  if (!out.cls) {
    // Reached by names such as `time.x`: the bare words were compared with the whole text above,
    // so with a step attached they arrive here as a class name.
    if (cls == "time" || cls == "frame" || cls == "timeScale") return cls + " takes no steps";
    return "unknown class \"" + cls + "\"";
  }
  if (i >= t.size() || t[i] != '.') return "a class needs a field: " + cls + ".FIELD";
  const std::size_t dot = i;
  const std::size_t start = ++i;
  while (i < t.size() && is_ident_char(t[i])) ++i;
  const std::string member(t.substr(start, i - start));
  if (member.empty()) return "a class needs a field: " + cls + ".FIELD";
  // A field of the class wins over an object property of the same name. It is held in the root
  // itself and adds no step.
  if ((out.field = out.cls->find_field(member))) {
    out.root = Name::Root::field;
  } else if (is_known_property(member)) {
    out.root = Name::Root::instance;
    NameStep s;
    s.property = member;
    // Set by hand because parse_steps starts after this member; write_name relies on it like on
    // the others.
    s.start = dot;
    out.steps.push_back(std::move(s));
  } else {
    return cls + " has no field or property \"" + member + "\"";
  }
  return parse_steps(t, i, out.steps);
}

std::string format_reading(const Reading& r) { return r.absent ? "absent" : format_value(r.value); }

namespace {

// The value of the root, before any step.
std::string read_root(host::Host& host, const Name& n, Reading& out) {
  // An object or component that is not in the scene leaves the value null and is no error, so an
  // `until` can wait for it to appear.
  auto& w = host.world();
  out = Reading();
  switch (n.root) {
    case Name::Root::field:
      // A static field is read from the world and needs no component in the scene.
      if (n.field->is_static) {
        out.value = n.field->get_static(w);
      } else if (auto* c = w.find_component(*n.cls)) {
        out.value = n.field->get(c);
      }
      return "";
    case Name::Root::instance:
      if (auto* c = w.find_component(*n.cls)) out.value = Value(c->handle());
      return "";
    case Name::Root::object:
      if (auto* o = w.find(n.key)) out.value = Value(o->handle());
      return "";
    case Name::Root::pref:
      // has() tells a stored 0 from a key that was never stored. This is the one root that sets
      // `absent`.
      if (host.store().has(n.key))
        out.value = Value(static_cast<std::int64_t>(host.store().get_int(n.key, 0)));
      else
        out.absent = true;
      return "";
    case Name::Root::time:
      out.value = Value(static_cast<double>(w.time().time));
      return "";
    case Name::Root::frame:
      out.value = Value(static_cast<std::int64_t>(w.time().frame_count));
      return "";
    case Name::Root::time_scale:
      out.value = Value(static_cast<double>(w.time().time_scale));
      return "";
    case Name::Root::module:
      return n.module->read(host, n.key, out.value);
  }
  return "";
}

}  // namespace

// Finds the root and then applies the steps in order, stopping at the first error; `out` then
// holds the value that the failing step was given.
std::string read_name(host::Host& host, const Name& name, Reading& out) {
  auto err = read_root(host, name, out);
  for (std::size_t i = 0; err.empty() && i < name.steps.size(); ++i) err = apply_step(name.steps[i], out.value);
  return err;
}

// A name without steps is written at its root. With steps, all but the last are read to find the
// target, and the last says what to change on it.
std::string write_name(host::Host& host, const Name& name, const WrittenValue& written) {
  auto& w = host.world();
  Value v;
  auto err = to_value(w, written, v);
  if (!err.empty()) return err;

  if (name.steps.empty()) {
    switch (name.root) {
      case Name::Root::pref: {
        // The value must be an integer in kind as well as in range: 3.5 and a quoted "3" are both
        // refused.
        if (!v.is<std::int64_t>() || v.as<std::int64_t>() < INT32_MIN || v.as<std::int64_t>() > INT32_MAX)
          return "a preference holds a 32-bit integer";
        host.store().set_int(name.key, static_cast<std::int32_t>(v.as<std::int64_t>()));
        return "";
      }
      case Name::Root::time_scale: {
        double d;
        if (!v.number(d) || d < 0) return "the time scale is a number from 0";
        w.time().time_scale = static_cast<float>(d);
        return "";
      }
      case Name::Root::time: {
        // The clock only jumps forward: time that has passed cannot be taken back.
        double d;
        if (!v.number(d) || !std::isfinite(d) || d < w.time().time || d > k_max_set_time)
          return "the time is a number of seconds from now (" + format_value(Value(w.time().time)) + ") to " +
                 format_value(Value(k_max_set_time));
        // advance_clock is given the distance, not the goal: at 10 s, `set time 25` passes 15.
        w.advance_clock(d - w.time().time);
        return "";
      }
      case Name::Root::frame:
        return name.text + " cannot be written";
      case Name::Root::module:
        if (!name.module->write) return name.text + " cannot be written";
        return name.module->write(host, name.key, v);
      case Name::Root::field: {
        if (name.field->is_static) {
          if (name.field->read_only || name.field->set_json) return "the field " + name.field->name + " cannot be written";
          return name.field->set_static(w, v);
        }
        // Reading a field of a missing component gives null, but writing one is an error, as there
        // is nowhere to put the value.
        auto* c = w.find_component(*name.cls);
        if (!c) return "there is no " + name.cls->name + " in the scene";
        return write_field(c, *name.field, v);
      }
      default:
        return name.text + " cannot be written";
    }
  }

  // Everything but the last step leads to what is written; the last step names the property.
  Name lead = name;
  // For `object:Door.position` the lead is `object:Door` and the last step is position. The text
  // is cut to match, so that a message names the part that was null.
  lead.steps.pop_back();
  lead.text = name.text.substr(0, name.steps.back().start);
  Reading target;
  err = read_name(host, lead, target);
  if (!err.empty()) return err;
  const NameStep& last = name.steps.back();
  if (last.kind != NameStep::Kind::property)
    return "only a field or property can be written, not an element or a child";
  const std::string& p = last.property;
  // The same order as reading: the component's field, then the object's property, then a field of
  // any component on the object. A write therefore lands where a read of the same name looks.
  if (target.value.is<core::ComponentRef>()) {
    auto* c = target.value.as<core::ComponentRef>().get();
    if (!c) return lead.text + " is null: there is nothing to write";
    if (auto* f = c->class_info().find_field(p)) return write_field(c, *f, v);
    target.value = Value(c->object().handle());
  }
  if (target.value.is<core::ObjectRef>()) {
    auto* o = target.value.as<core::ObjectRef>().get();
    if (!o) return lead.text + " is null: there is nothing to write";
    if (is_object_property(p)) return write_object_property(*o, p, v);
    const core::FieldInfo* f = nullptr;
    if (auto* c = component_with(*o, p, f)) return write_field(c, *f, v);
    // Unlike a read, which gives null here.
    return "object \"" + o->name() + "\" has nothing called " + p;
  }
  if (target.value.is_null()) return lead.text + " is null: there is nothing to write";
  // `object:Door.position.x` ends here, because its lead reads as a vector, which is a copy and no
  // place to write; the script has to set the whole position.
  return "only fields and properties of objects and components can be written, not a part of a " +
         std::string(target.value.kind_name());
}

}  // namespace platform::sim
