// Reading scene files: parse, make every object and component in a batch, set plain values,
// resolve references, then let the behaviours wake; on any fault, take it all back.
#include "platform/core/scene_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/scene_json.h"
#include "platform/core/scene_plan.h"

namespace platform::core {

namespace {

using Json = SceneJson;

// The map is created by the first call, so a reader registered during another file's static
// initialisation finds it ready whatever order those initialisers run in. It is not deleted, which
// also keeps it usable while statics are being destroyed at exit.
std::map<std::string, SceneSectionReader>& sections() {
  static auto* s = new std::map<std::string, SceneSectionReader>();  // used by static initialisers
  return *s;
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// The words carry their article because callers append them straight after "got ". Signed and
// unsigned integers share one wording, since the parser picks between them by sign alone.
const char* json_kind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a float";
    case Json::value_t::string:
      return "a text";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "a JSON object";
    default:
      return "an unusable value";
  }
}

// The test is loose on purpose of deferral: an object with a "ref" key counts whatever else it
// holds, and `resolve_ref` later checks the remaining keys and their types.
bool is_ref(const Json& j) { return j.is_object() && j.contains("ref"); }

// Lists are searched at any depth, so [1, {"ref": "A"}] makes the whole list wait for the second
// pass. An object without "ref" is not searched; `to_value` rejects it.
bool contains_ref(const Json& j) {
  if (is_ref(j)) return true;
  if (j.is_array())
    for (const auto& e : j)
      if (contains_ref(e)) return true;
  return false;
}

// Splits "a/b/c" into its names; false for an empty name anywhere.
bool split_path(const std::string& path, std::vector<std::string>& out) {
  // `out` is emptied first, so the caller can reuse it. "a/b" gives two names and true; "", "a/"
  // and "a//b" each produce an empty piece and give false. After true there is at least one name,
  // which `find_path` relies on when it reads `names[0]`.
  out.clear();
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (out.back().empty()) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Follows child names exactly (a child, not any descendant), trying every object of a name in
// order, so the first match in scene order wins even when names repeat.
Object* follow(Object& from, const std::vector<std::string>& names, std::size_t i) {
  // `i` is how many names are already matched, so reaching the end means `from` is the target. A
  // dead end returns null and the caller's loop goes on to the next child of the same name: for
  // "A/B" with two children "A" of which the second alone has a "B", the first "A" fails and the
  // second succeeds.
  if (i == names.size()) return &from;
  for (auto* c : from.children())
    if (c->name() == names[i])
      if (auto* f = follow(*c, names, i + 1)) return f;
  return nullptr;
}

Object* find_path(ObjectList::View roots, const std::vector<std::string>& names) {
  for (auto* r : roots)
    if (r->name() == names[0])
      if (auto* f = follow(*r, names, 1)) return f;
  return nullptr;
}

// Reads a whole file, or says why it cannot. Only a regular file is read: a FIFO, a device or a
// folder named as a scene or an include is refused at once instead of blocking the launch. (A
// reload reads the scene's files every time, so this is plain POSIX reads into one string.)
std::string read_file(const std::filesystem::path& file, std::string& out) {
  const std::string name = file.string();
  int fd = -1;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. Regular files
  // ignore it.
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return name + ": cannot be read (" + std::strerror(errno) + ")";
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return name + (folder ? ": cannot be read (it is a folder)" : ": cannot be read (not a regular file)");
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  // The size is only a guess if the file is still being written: read on to its end.
  char more[65536];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    out.append(more, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return failed ? name + ": cannot be read" : "";
}

// A number that a float field can hold (a larger one would not convert).
bool to_float(const Json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  // The comparison is written as "not within range" so that a NaN, for which every comparison is
  // false, is refused too. 3e38 passes, while 1e39 is above the float maximum of about 3.4e38 and
  // is refused.
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
  out = static_cast<float>(d);
  return true;
}

class Loader {
 public:
  // With `record`, a successful load also writes down what it made there (scene_plan.h).
  Loader(World& world, const std::string& file, ScenePlan* record = nullptr)
      : world_(world), file_(file), record_(record) {}

  std::string load(std::string_view text) {
    Json doc;
    // The scene's own file goes in first, so it has index 0 in the plan's file list, the index
    // `planned_file` also falls back to.
    if (record_) record_->files.push_back(file_);
    try {
      if (auto err = parse(text, file_, doc); !err.empty()) return err;
      if (auto err = merge_includes(doc); !err.empty()) return err;
    } catch (const std::exception& e) {
      // Everything above checks types before it uses them; this is the last line, not the plan.
      return file_ + ": " + e.what();
    }
    // `doc` has to outlive the whole build, because deferred fields keep pointers into it until
    // the second pass. A parse or include fault returns before this point and leaves the world as
    // it was.
    return finish([&] { return build(doc); });
  }

  // Makes again what `plan` says, with the same calls in the same order as the load that wrote it.
  std::string replay(const ScenePlan& plan) {
    return finish([&] { return build_from(plan); });
  }

  // The included files this load read, with their texts (for telling later whether they changed).
  std::vector<std::pair<std::string, std::string>> included;

 private:
  template <class Build>
  std::string finish(Build build) {
    // Runs `build` between `begin_batch` and `end_batch`, so that behaviours wake when the scene
    // is complete and references are set, not halfway through. Returns "" or the stored error.
    world_.begin_batch();
    bool ok = false;
    try {
      ok = build();
    } catch (const std::exception& e) {
      // Nothing here should throw; if something does, it is still one message and no half-load.
      error_ = file_ + ": " + e.what();
    }
    // Removing everything inside the batch means none of it ever wakes.
    if (!ok) undo();
    // The batch is ended on failure as well, keeping the begin and end calls paired. Behaviours
    // run from here, which is why the copy fault can be looked at only afterwards, and why that
    // failure needs an `undo` of its own outside the batch.
    world_.end_batch();
    if (ok && !world_.copy_fault().empty()) {
      // The behaviours woke and copied a template into its own copies without end.
      error_ = file_ + ": " + world_.copy_fault();
      ok = false;
      undo();
    }
    return ok ? std::string() : error_;
  }

  void undo() {
    world_.clear();
    world_.materials().clear();
    for (auto it = statics_before_.rbegin(); it != statics_before_.rend(); ++it) it->first->set_static(world_, it->second);
  }

  // Checking for an object at the top here, for the scene and each include alike, lets later code
  // look up keys without nlohmann throwing a type error.
  static std::string parse(std::string_view text, const std::string& file, Json& doc) {
    if (auto err = parse_scene_json(text, file, doc); !err.empty()) return err;
    if (!doc.is_object()) return file + ": expected a JSON object at the top, got " + json_kind(doc);
    return "";
  }

  // "include": ["part.json", ...] names files beside this one whose objects and templates follow
  // this file's own, in the order listed, and whose materials join the table. One scene can so be
  // kept in several files, each owned by the part of the game it holds. Included files may not
  // include further files or carry other sections.
  std::string merge_includes(Json& doc) {
    // `origins_` runs parallel to the lists in `doc`: one file name per entry, at the same index.
    // With 3 objects of the scene's own and 2 from an include, entries 0 to 2 name the scene file
    // and 3 and 4 the include. A list of the wrong type is left for `build` or the merge below to
    // report.
    for (const char* list : {"objects", "templates"})
      if (doc.contains(list) && doc[list].is_array()) origins_[list].assign(doc[list].size(), file_);
    if (!doc.contains("include")) return "";
    // The list is moved out and its key erased before merging: `doc` grows inside the loop, so the
    // loop must not walk part of it, and `build` would reject "include" as an unknown section.
    const Json includes = std::move(doc["include"]);
    doc.erase("include");
    if (!includes.is_array()) return file_ + ": \"include\" must be a list of file names";
    const std::filesystem::path dir = std::filesystem::path(file_).parent_path();
    for (const auto& inc : includes) {
      if (!inc.is_string()) return file_ + ": \"include\" must be a list of file names";
      const std::string name = inc.get<std::string>();
      // Only plain names of files beside the scene: an include never reaches elsewhere.
      if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
          name == "..")
        return file_ + ": include " + in_quotes(name) + " must name a file in the same folder";
      const std::string path = (dir / name).string();
      std::string text;
      if (auto err = read_file(path, text); !err.empty()) return err;
      // The text is stored before it is parsed, so the kept copy is exactly the text the scene was
      // made from. Comparing later against a second read could miss an edit made in between.
      included.emplace_back(path, std::move(text));
      Json part;
      if (auto err = parse(included.back().second, path, part); !err.empty()) return err;
      if (record_) record_->files.push_back(path);
      for (auto& [key, value] : part.items()) {
        if (key == "objects" || key == "templates") {
          if (!value.is_array()) return path + ": " + in_quotes(key) + " must be a list of objects";
          if (!doc.contains(key)) doc[key] = Json::array();
          // The scene file's own list is checked here, before anything joins it.
          if (!doc[key].is_array())
            return file_ + ": " + in_quotes(key) + " must be a list of objects, got " + json_kind(doc[key]);
          // Each object and its origin must be pushed together, or later entries would be blamed
          // on the wrong file.
          for (auto& o : value) {
            doc[key].push_back(std::move(o));
            origins_[key].push_back(path);
          }
        } else if (key == "materials") {
          if (!value.is_object()) return path + ": \"materials\" must be an object";
          if (!doc.contains("materials")) doc["materials"] = Json::object();
          if (!doc["materials"].is_object())
            return file_ + ": \"materials\" must be an object, got " + json_kind(doc["materials"]);
          // A name defined twice is refused, whether the other definition is in the scene or an
          // earlier include. Simply assigning would let the include order decide which material
          // wins.
          for (auto& [mname, m] : value.items()) {
            if (doc["materials"].contains(mname)) return path + ": material " + in_quotes(mname) + " is defined twice";
            doc["materials"][mname] = std::move(m);
          }
        } else if (key != "scene") {
          return path + ": an included file holds only \"objects\", \"templates\" and \"materials\"";
        }
      }
    }
    return "";
  }

  // A field whose value holds a reference, set aside until all objects exist. `value` points into
  // the document and `file` at a name in `origins_` or at the scene's name, so neither may be
  // changed between the first pass and the second.
  struct Deferred {
    ComponentRef component;
    const FieldInfo* field;
    const Json* value;
    std::string where;
    const std::string* file;  // the file the field was written in
    std::size_t planned;      // the component's place in the plan being written
  };

  // Stores "FILE: WHERE: WHAT", leaving out WHERE when it is empty, and returns false so that a
  // caller can write `return fail(...)`. The file is the one `current_` points at, so `current_`
  // must be set before any step that can fail.
  bool fail(const std::string& where, const std::string& what) {
    error_ = *current_ + ": " + (where.empty() ? what : where + ": " + what);
    return false;
  }

  // Where `current_` stands in the plan's list of files.
  std::size_t planned_file() const {
    // Names are compared, not pointers, because `current_` points into `origins_` or at the
    // scene's name, never into the plan's list. Call it only while recording.
    for (std::size_t i = 0; i < record_->files.size(); ++i)
      if (record_->files[i] == *current_) return i;
    return 0;
  }

  // Keeps the place text in the plan and returns its index, so that a fault during a replay is
  // worded like one in a full load.
  std::size_t planned_where(std::string where) {
    record_->wheres.push_back(std::move(where));
    return record_->wheres.size() - 1;
  }

  // Builds in three steps: the sections, then the objects followed by the templates, then the
  // deferred references. The order matters because objects name materials from the table, and a
  // reference may point forward in the file or from an object to a template. When recording, each
  // step is written to the plan after it succeeds.
  bool build(const Json& doc) {
    // The materials table is the scene's own: a new scene starts from its table alone.
    world_.materials().clear();
    for (auto& [key, value] : doc.items()) {
      if (key == "materials") {
        // Before any object, so that renderers find the materials they name.
        nlohmann::json table(value);
        const auto err = world_.materials().load(table);
        if (!err.empty()) return fail("materials", err);
        if (record_) record_->sections.push_back({key, std::move(table)});
      } else if (key == "objects" || key == "templates") {
        // Lists are only checked for their type here and built after this loop, so a "materials"
        // key written below "objects" still takes effect first.
        if (!value.is_array()) return fail("", in_quotes(key) + " must be a list of objects, got " + json_kind(value));
      } else if (key == "scene") {
        if (!value.is_string()) return fail("", "\"scene\" must be a text, got " + std::string(json_kind(value)));
      } else {
        auto it = sections().find(key);
        if (it == sections().end()) return fail("", "unknown section " + in_quotes(key));
        // Section readers take plain `nlohmann::json`, not the ordered kind, so the value is
        // converted. The same converted copy goes into the plan and a replay need not convert
        // again.
        nlohmann::json section(value);
        const auto err = it->second(world_, section);
        if (!err.empty()) return fail("section " + in_quotes(key), err);
        if (record_) record_->sections.push_back({key, std::move(section)});
      }
    }
    for (const char* list : {"objects", "templates"}) {
      if (!doc.contains(list)) continue;
      const bool is_template = std::string(list) == "templates";
      std::size_t i = 0;
      for (const auto& o : doc[list]) {
        // Faults name the file an object came from (the scene file or one it includes).
        const auto& origin = origins_[list];
        // `i` indexes the merged list, so the place in a message counts the scene's own entries
        // too: the first object of an include that follows 3 own ones is reported as "objects[3]"
        // of the include's file.
        current_ = i < origin.size() ? &origin[i] : &file_;
        const std::string place = std::string(list) + "[" + std::to_string(i++) + "]";
        if (!build_object(o, nullptr, -1, is_template, is_template ? "template:" : "", place)) return false;
      }
    }
    current_ = &file_;
    // The second pass, when every object and template can be found by path. Fields with references
    // are therefore set after all plain fields, even those written below them in the file.
    for (auto& d : deferred_) {
      current_ = d.file;
      if (!d.component.get()) continue;  // nothing removes components during a load; be safe anyway
      Value v;
      if (!to_value(*d.value, v, d.where)) return false;
      if (!set_field(*d.component.get(), *d.field, v, d.where)) return false;
      // The JSON is recorded, not the resolved value: the value holds handles to this load's
      // objects, and a replay makes new ones that have to be looked up again.
      if (record_)
        record_->references.push_back({d.planned, d.field, *d.value, planned_where(d.where), planned_file()});
    }
    return true;
  }

  // Repeats `build` from the plan without parsing or checking types again. Sections, objects and
  // references are stored in the order they were first applied, and setters can still fail, so
  // their errors are handled as in a full load.
  bool build_from(const ScenePlan& plan) {
    world_.materials().clear();
    for (const auto& s : plan.sections) {
      if (s.key == "materials") {
        const auto err = world_.materials().load(s.json);
        if (!err.empty()) return fail("materials", err);
        continue;
      }
      auto it = sections().find(s.key);
      if (it == sections().end()) return fail("", "unknown section " + in_quotes(s.key));
      const auto err = it->second(world_, s.json);
      if (!err.empty()) return fail("section " + in_quotes(s.key), err);
    }
    // Plan indexes are turned into this run's objects and components through these two arrays,
    // filled in step with the plan.
    std::vector<Object*> made(plan.objects.size());
    std::vector<ComponentRef> added(plan.components.size());
    for (std::size_t i = 0; i < plan.objects.size(); ++i) {
      const ScenePlan::Object& p = plan.objects[i];
      // A parent is recorded before its children, so its slot in `made` is already filled. -1
      // marks an object at the top.
      Object* parent = p.parent >= 0 ? made[static_cast<std::size_t>(p.parent)] : nullptr;
      Object* o = p.is_template ? world_.create_template(p.name, parent) : world_.create_object(p.name, parent);
      made[i] = o;
      // Only what the file gave is set; the rest keeps the defaults of a new object. The active
      // switch is set before later plan entries make the children, as in the full load.
      if (p.tag) o->set_tag(*p.tag);
      if (p.layer) o->set_layer(*p.layer);
      if (p.active) o->set_active(*p.active);
      if (p.position) o->transform().set_local_position(*p.position);
      if (p.rotation) o->transform().set_local_euler_angles(*p.rotation);
      if (p.scale) o->transform().set_local_scale(*p.scale);
      // An object's components lie side by side in the plan: a first index of 4 and a count of 3
      // means entries 4, 5 and 6.
      for (std::size_t k = p.first_component; k < p.first_component + p.component_count; ++k) {
        const ScenePlan::Component& pc = plan.components[k];
        current_ = &plan.files[plan.component_files[k]];
        Component* c = o->add_component(*pc.info);
        added[k] = c->handle();
        // Fields stored as JSON go back through the field's own JSON reader and the others through
        // `set_field`, which also saves static values for `undo`.
        for (const auto& f : pc.fields) {
          if (!f.is_json) {
            if (!set_field(*c, *f.info, f.value, plan.wheres[f.where])) return false;
          } else if (const auto err = f.info->set_json(c, f.json); !err.empty()) {
            return fail(plan.wheres[f.where], err);
          }
        }
      }
    }
    for (const auto& r : plan.references) {
      current_ = &plan.files[r.file];
      Component* c = added[r.component].get();
      if (!c) continue;
      Value v;
      if (!to_value(r.value, v, plan.wheres[r.where])) return false;
      if (!set_field(*c, *r.info, v, plan.wheres[r.where])) return false;
    }
    current_ = &file_;
    return true;
  }

  bool read_vec3(const Json& j, glm::vec3& out, const std::string& where, const char* key) {
    // The type and length are checked before the range, so the two faults get different messages.
    // `out` may be partly written on failure; the caller discards it.
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
      return fail(where, in_quotes(key) + " must be [x, y, z], got " + json_kind(j));
    if (!to_float(j[0], out.x) || !to_float(j[1], out.y) || !to_float(j[2], out.z))
      return fail(where, in_quotes(key) + " holds a number too large for a float");
    return true;
  }

  // Makes one object, then its components, then its children by recursion, whose depth is bounded
  // by the nesting limit of the parser. `prefix` is the path so far, such as "template:" or
  // "Track/", and `parent_planned` the parent's index in the plan, -1 for none.
  bool build_object(const Json& j, Object* parent, int parent_planned, bool is_template, const std::string& prefix,
                    const std::string& place) {
    if (!j.is_object()) return fail(place, "expected a JSON object, got " + std::string(json_kind(j)));
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
      return fail(place, "every object needs a \"name\", a text that is not empty");
    const std::string name = j["name"].get<std::string>();
    const std::string path = prefix + name;
    const std::string where = "object " + path;
    Object* o = is_template ? world_.create_template(name, parent) : world_.create_object(name, parent);
    // Adding a child's entry can move the plan's list, so this pointer serves just the key loop
    // below; after that the entry is reached through `index`.
    ScenePlan::Object* planned = nullptr;  // valid until the next object is written down
    const int index = record_ ? static_cast<int>(record_->objects.size()) : -1;
    if (record_) {
      record_->objects.push_back({});
      planned = &record_->objects.back();
      planned->name = name;
      planned->parent = parent_planned;
      planned->is_template = is_template;
    }
    for (auto& [key, value] : j.items()) {
      // Components and children are checked here but made after the loop, so that the tag, layer,
      // active switch and transform are in place first, wherever the file writes them.
      if (key == "name" || key == "components" || key == "children") {
        if (key != "name" && !value.is_array())
          return fail(where, in_quotes(key) + " must be a list, got " + json_kind(value));
      } else if (key == "tag") {
        if (!value.is_string()) return fail(where, "\"tag\" must be a text, got " + std::string(json_kind(value)));
        o->set_tag(value.get<std::string>());
        if (planned) planned->tag = value.get<std::string>();
      } else if (key == "layer") {
        if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 31)
          return fail(where, "\"layer\" must be an integer from 0 to 31");
        o->set_layer(value.get<int>());
        if (planned) planned->layer = value.get<int>();
      } else if (key == "active") {
        if (!value.is_boolean())
          return fail(where, "\"active\" must be true or false, got " + std::string(json_kind(value)));
        // Set before the children are made, so they are made inactive in the hierarchy too.
        o->set_active(value.get<bool>());
        if (planned) planned->active = value.get<bool>();
      } else if (key == "position" || key == "rotation" || key == "scale") {
        glm::vec3 v;
        if (!read_vec3(value, v, where, key.c_str())) return false;
        if (key == "position") {
          o->transform().set_local_position(v);
          if (planned) planned->position = v;
        } else if (key == "rotation") {
          o->transform().set_local_euler_angles(v);
          if (planned) planned->rotation = v;
        } else {
          o->transform().set_local_scale(v);
          if (planned) planned->scale = v;
        }
      } else {
        return fail(where, "unknown key " + in_quotes(key));
      }
    }
    // All of this object's components are added before any child is made, which is what lets the
    // plan describe them as a start and a count.
    if (record_) record_->objects[static_cast<std::size_t>(index)].first_component = record_->components.size();
    if (j.contains("components")) {
      std::size_t i = 0;
      for (const auto& c : j["components"])
        if (!build_component(c, *o, where, i++)) return false;
    }
    if (record_) {
      auto& p = record_->objects[static_cast<std::size_t>(index)];
      p.component_count = record_->components.size() - p.first_component;
    }
    if (j.contains("children")) {
      std::size_t i = 0;
      for (const auto& c : j["children"])
        if (!build_object(c, o, index, is_template, path + "/", path + "/children[" + std::to_string(i++) + "]"))
          return false;
    }
    return true;
  }

  // Adds one component and sets its fields in the order written. An unknown class, an abstract one
  // or an unknown field fails the whole load instead of being skipped.
  bool build_component(const Json& j, Object& o, const std::string& object_where, std::size_t index) {
    const std::string place = object_where + ", components[" + std::to_string(index) + "]";
    if (!j.is_object()) return fail(place, "expected a JSON object, got " + std::string(json_kind(j)));
    if (!j.contains("type") || !j["type"].is_string())
      return fail(place, "every component needs a \"type\", a class name");
    const std::string type = j["type"].get<std::string>();
    const std::string where = object_where + ", component " + type;
    const ClassInfo* info = ClassRegistry::instance().find(type);
    if (!info) return fail(where, "unknown class");
    if (!info->create) return fail(where, "the class cannot be added to an object (it is abstract)");
    Component* c = o.add_component(*info);
    const std::size_t planned = record_ ? record_->components.size() : 0;
    if (record_) {
      // The component's entry and its file are pushed together, since `component_files` is read
      // with the same index. Both are in place before the fields, which are appended to the entry
      // at `planned`.
      record_->components.push_back({info, {}});
      record_->component_files.push_back(planned_file());
    }
    for (auto& [key, value] : j.items()) {
      if (key == "type") continue;
      const std::string field_where = where + ", field " + key;
      const FieldInfo* f = info->find_field(key);
      if (!f) return fail(field_where, "unknown field");
      // A field with its own JSON reader is tried first and gets the raw value, so it may take
      // shapes `to_value` refuses, such as a material object. A "ref" inside it is not deferred
      // but handed to that reader as it is.
      if (f->set_json) {
        nlohmann::json data(value);
        const auto err = f->set_json(c, data);
        if (!err.empty()) return fail(field_where, err);
        if (record_)
          record_->components[planned].fields.push_back(
              {f, true, Value(), std::move(data), planned_where(field_where)});
      } else if (f->read_only) {
        return fail(field_where, "the field is read-only");
      } else if (contains_ref(value)) {
        // The handle is kept instead of the raw pointer, so the second pass can tell whether the
        // component still exists.
        deferred_.push_back({c->handle(), f, &value, field_where, current_, planned});
      } else {
        Value v;
        if (!to_value(value, v, field_where) || !set_field(*c, *f, v, field_where)) return false;
        if (record_)
          record_->components[planned].fields.push_back({f, false, std::move(v), {}, planned_where(field_where)});
      }
    }
    return true;
  }

  bool set_field(Component& c, const FieldInfo& f, const Value& v, const std::string& where) {
    if (f.is_static) {
      bool seen = false;
      for (auto& [field, value] : statics_before_) seen = seen || field == &f;
      if (!seen) statics_before_.emplace_back(&f, f.get_static(world_));
    }
    const auto err = f.set(&c, v);
    return err.empty() || fail(where, err);
  }

  bool to_value(const Json& j, Value& out, const std::string& where) {
    // Converts JSON to a field value, leaving the match with the field's type to its setter. Lists
    // recurse, so references inside them are resolved one by one; these must not be met before the
    // second pass, as `resolve_ref` needs the finished objects.
    switch (j.type()) {
      case Json::value_t::null:
        out = Value();
        return true;
      case Json::value_t::boolean:
        out = Value(j.get<bool>());
        return true;
      case Json::value_t::number_integer:
        out = Value(j.get<std::int64_t>());
        return true;
      case Json::value_t::number_unsigned:
        // The parser gives non-negative integers as unsigned 64-bit numbers, while `Value` is
        // given signed ones. 9223372036854775807 still fits; one more would turn negative in the
        // cast, so it is refused.
        if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
          return fail(where, "the integer is too large");
        out = Value(static_cast<std::int64_t>(j.get<std::uint64_t>()));
        return true;
      case Json::value_t::number_float:
        out = Value(j.get<double>());
        return true;
      case Json::value_t::string:
        out = Value(j.get<std::string>());
        return true;
      case Json::value_t::array: {
        ValueList l;
        l.reserve(j.size());
        for (const auto& e : j) {
          Value element;
          if (!to_value(e, element, where)) return false;
          l.push_back(std::move(element));
        }
        out = Value(std::move(l));
        return true;
      }
      case Json::value_t::object:
        if (is_ref(j)) return resolve_ref(j, out, where);
        return fail(where, "a JSON object is not a value; a reference is written {\"ref\": \"path/to/object\"}");
      default:
        return fail(where, "unusable JSON value");
    }
  }

  bool resolve_ref(const Json& j, Value& out, const std::string& where) {
    // Unknown keys are refused so that a misspelt "component" is reported, instead of quietly
    // giving a reference to the object itself.
    for (auto& [key, value] : j.items())
      if (key != "ref" && key != "component" && key != "index")
        return fail(where, "unknown key " + in_quotes(key) + " in a reference");
    if (!j["ref"].is_string()) return fail(where, "\"ref\" must be a text, a path to an object");
    std::string path = j["ref"].get<std::string>();
    const bool is_template = path.rfind("template:", 0) == 0;
    std::vector<std::string> names;
    // 9 is the length of "template:". The prefix chooses which roots are searched, so a template
    // and a scene object of the same path do not get mixed up.
    if (!split_path(is_template ? path.substr(9) : path, names)) return fail(where, "bad path " + in_quotes(path));
    Object* o = find_path(is_template ? world_.templates() : world_.roots(), names);
    if (!o) return fail(where, "no object " + in_quotes(path));
    if (!j.contains("component")) {
      if (j.contains("index")) return fail(where, "\"index\" in a reference needs a \"component\"");
      out = Value(o->handle());
      return true;
    }
    if (!j["component"].is_string()) return fail(where, "\"component\" must be a class name");
    const std::string type = j["component"].get<std::string>();
    const ClassInfo* info = ClassRegistry::instance().find(type);
    if (!info) return fail(where, "unknown class " + in_quotes(type) + " in a reference");
    // Counts down over the matching components, from 0 when no index is given. With "index": 1 the
    // first match sees 1 and lowers it to 0, and the second sees 0 and is taken. The class test
    // stands first in the condition, so other components do not use up the count.
    long long nth = 0;
    if (j.contains("index")) {
      if (!j["index"].is_number_integer() || j["index"].get<long long>() < 0)
        return fail(where, "\"index\" must be an integer from 0");
      nth = j["index"].get<long long>();
    }
    // `nth` is changed by the search, so the number asked for is kept for the message.
    const long long wanted = nth;
    for (const auto& c : o->components())
      if (c->class_info().derives_from(*info) && nth-- == 0) {
        out = Value(c->handle());
        return true;
      }
    return fail(where,
                "object " + in_quotes(path) + " has no " + type + (wanted ? " number " + std::to_string(wanted) : ""));
  }

  World& world_;
  // A reference, so the caller's string must live as long as the loader; `current_` starts out
  // pointing at it.
  const std::string& file_;
  // Null when nothing is to be recorded, as in a replay or a load from text.
  ScenePlan* record_;
  std::string error_;
  std::vector<Deferred> deferred_;
  // Static fields with their values from before this load, at most one entry each.
  std::vector<std::pair<const FieldInfo*, Value>> statics_before_;
  std::map<std::string, std::vector<std::string>> origins_;
  const std::string* current_ = &file_;
};

// A scene read from files, kept for as long as the files stay the same. What a load wrote down
// depends on the files alone, never on a world, so every world of the process may replay it: the
// one cache the worlds share, guarded for worlds on several threads, each entry never changed
// once kept (a newer load replaces it).
struct KeptScene {
  // The full text is kept, not a hash or a file time, so a replay happens only when the contents
  // are truly equal.
  std::string text;
  std::vector<std::pair<std::string, std::string>> included;
  ScenePlan plan;
};

struct KeptScenes {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const KeptScene>> by_file;
};

KeptScenes& kept_scenes() {
  static auto* kept = new KeptScenes();
  return *kept;
}

std::shared_ptr<const KeptScene> find_kept(const std::string& name) {
  KeptScenes& k = kept_scenes();
  std::lock_guard<std::mutex> lock(k.mutex);
  auto it = k.by_file.find(name);
  return it == k.by_file.end() ? nullptr : it->second;
}

void keep(const std::string& name, std::shared_ptr<const KeptScene> scene) {
  KeptScenes& k = kept_scenes();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (scene)
    k.by_file[name] = std::move(scene);
  else
    k.by_file.erase(name);
}

// Whether each included file still holds what it held when the scene was kept.
bool unchanged(const KeptScene& kept) {
  std::string now;
  // A file that cannot be read counts as changed, so the full load runs and reports the fault in
  // its usual words.
  for (const auto& [path, text] : kept.included)
    if (!read_file(path, now).empty() || now != text) return false;
  return true;
}

}  // namespace

// Records no plan and keeps nothing, so the text is parsed on each call. `file` is still more than
// a label for messages: included files are looked for in its folder.
std::string load_scene_text(World& world, std::string_view text, const std::string& file) {
  return Loader(world, file).load(text);
}

std::string load_scene_file(World& world, const std::filesystem::path& file) {
  const std::string name = file.string();
  std::string text;
  if (auto err = read_file(file, text); !err.empty()) return err;
  // The files are read every time, so an edit is always seen; only unchanged text skips the
  // parsing and checking and makes the scene from what the last load wrote down.
  if (auto kept = find_kept(name); kept && kept->text == text && unchanged(*kept)) {
    auto err = Loader(world, name).replay(kept->plan);
    if (!err.empty()) keep(name, nullptr);
    return err;
  }
  auto fresh = std::make_shared<KeptScene>();
  Loader loader(world, name, &fresh->plan);
  auto err = loader.load(text);
  if (err.empty()) {
    fresh->text = std::move(text);
    fresh->included = std::move(loader.included);
    keep(name, std::move(fresh));
  } else {
    keep(name, nullptr);
  }
  return err;
}

World::SceneLoader scene_file_loader(std::filesystem::path directory,
                                     std::map<std::string, std::filesystem::path> files) {
  // The directory and the table are moved into the returned function, which therefore depends on
  // nothing of the caller's. A scene listed in `files` uses that path; another, say "Menu",
  // becomes "Menu.json" in the directory.
  return [directory = std::move(directory), files = std::move(files)](World& world, const std::string& scene) {
    auto it = files.find(scene);
    return load_scene_file(world, it != files.end() ? it->second : directory / (scene + ".json"));
  };
}

void register_scene_section(std::string key, SceneSectionReader reader) {
  // A second reader for a key replaces the first. "materials", "objects", "templates" and "scene"
  // are handled by the loader before this map is consulted, so a reader under one of those names
  // is not called.
  sections()[std::move(key)] = std::move(reader);
}

}  // namespace platform::core
