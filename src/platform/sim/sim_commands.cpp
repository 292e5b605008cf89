// The console's built-in commands: launch, frames, seconds, until, tap, back, press, pref set,
// print, expect, set; and the root app:. Each compiles its line when the script is read (every fault of the line
// itself is found then) into a step that runs on the host.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/app/interruption.h"
#include "platform/core/world.h"
#include "host/host.h"
#include "platform/sim/sim_names.h"
#include "platform/sim/sim_registry.h"

namespace platform::sim {

namespace {

// Frames an `until` waits when it names no limit.
constexpr long k_default_until_frames = 6000;
// Frames a `seconds` runs with no game time passing (time scale 0) before it gives up.
constexpr long k_stalled_frames = 6000;

// Asking for a digit first shuts out what strtol would let through: "-3", "+3" and " 3" are all
// refused. errno is cleared beforehand because strtol sets it when the number does not fit a long
// and leaves it alone on success. "12x" fails because `end` stops at the x.
bool parse_count(const std::string& w, long& out) {
  if (w.empty() || !std::isdigit(static_cast<unsigned char>(w[0]))) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(w.c_str(), &end, 10);
  return *end == '\0' && errno == 0;
}

// errno is not looked at: a number too large, such as 1e999, comes back as infinity and isfinite
// refuses it, along with a written "inf" or "nan". A number too small to hold is taken as what
// strtod makes of it.
bool parse_float(const std::string& w, double& out) {
  if (w.empty()) return false;
  char* end = nullptr;
  out = std::strtod(w.c_str(), &end);
  return *end == '\0' && std::isfinite(out);
}

// Asked when a step runs, not when its line is compiled, since an earlier line of the script may
// be the `launch`. Steps return the outcome as it is when its kind is not ok.
SimOutcome need_launch(const host::Host& host) {
  if (!host.launched()) return SimOutcome::error("there is no application yet: `launch` first");
  return SimOutcome::ok();
}

// A NAME, an operator and a written value, as `expect` and `until` take them.
struct Condition {
  Name name;
  CompareOp op = CompareOp::eq;
  WrittenValue expected;
  // Built from the two words and the trimmed value, and quoted in the messages.
  std::string text;  // "NAME OP VALUE" as written
};

// Returns an empty string on success, else the fault. `value_end` is the index of the first word
// after the value: the word count for `expect`, two less for an `until` that ends in "within N".
// Callers must have checked that there are at least four words, because words 1 and 2 are read
// without a test.
std::string compile_condition(const ScriptWords& l, std::size_t value_end, Condition& c) {
  auto err = parse_name(l.words[1], c.name);
  if (!err.empty()) return l.words[1] + ": " + err;
  if (!parse_compare_op(l.words[2], c.op)) return "unknown comparison \"" + l.words[2] + "\" (use == != < <= > >=)";
  // The value is cut from the raw line, so the spacing inside it stays as written. With "until
  // NAME OP VALUE within 5", value_end is 4 and the cut runs from the start of word 3 to the start
  // of word 4; the blank before "within" comes along and is trimmed next.
  std::string value =
      value_end < l.starts.size() ? l.line.substr(l.starts[3], l.starts[value_end] - l.starts[3]) : l.rest_from(3);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  err = parse_written_value(value, c.expected);
  if (!err.empty()) return "the value \"" + value + "\": " + err;
  c.text = l.words[1] + " " + l.words[2] + " " + value;
  return "";
}

// Reads the NAME and compares; `seen` receives the value as printed.
SimOutcome check(host::Host& host, const Condition& c, bool& holds, std::string& seen) {
  Reading r;
  auto err = read_name(host, c.name, r);
  if (!err.empty()) return SimOutcome::error(c.name.text + ": " + err);
  // Filled before the comparison, so a caller can show the value even when the condition does not
  // hold.
  seen = format_reading(r);
  // The bare word `absent` could also be the name of an object. When the reading is an object or a
  // component, the word therefore goes to compare_values like any other.
  const bool absent_expected = c.expected.kind == WrittenValue::Kind::word && c.expected.text == "absent" &&
                               !r.value.is<core::ObjectRef>() && !r.value.is<core::ComponentRef>();
  if (r.absent || absent_expected) {
    // `absent` only equals `absent`, and has no order.
    const bool same = r.absent && absent_expected;
    // For a preference that was never stored, `== 3` gives false and `!= 3` gives true, while `<
    // 3` and the other orderings give false. For a stored one, `!= absent` gives true.
    holds = c.op == CompareOp::eq ? same : c.op == CompareOp::ne ? !same : false;
    return SimOutcome::ok();
  }
  err = compare_values(r.value, c.op, c.expected, holds);
  if (!err.empty()) return SimOutcome::error(c.text + ": " + err);
  return SimOutcome::ok();
}

SimStep compile_launch(const ScriptWords& l, std::string& error) {
  if (l.words.size() != 1) return error = "launch takes no words", nullptr;
  return [](host::Host& host) {
    auto err = host.launch();
    return err.empty() ? SimOutcome::ok() : SimOutcome::error("launch: " + err);
  };
}

SimStep compile_frames(const ScriptWords& l, std::string& error) {
  long n = 0;
  // `frames 0` is accepted and runs nothing.
  if (l.words.size() != 2 || !parse_count(l.words[1], n)) return error = "expected: frames N (a whole number)", nullptr;
  return [n](host::Host& host) {
    auto ready = need_launch(host);
    if (ready.kind != SimOutcome::Kind::ok) return ready;
    // As far as `set time` may take the clock, and no further: past it a run would never end.
    const double now = host.world().time().time;
    // Refused before the first frame runs, on an estimate of n frames of the host's dt at time
    // scale 1: from 10 s, 600 frames of 1/60 s would end near 20 s. The loop below checks the real
    // clock as well.
    if (now + static_cast<double>(n) * host.options().dt > k_max_set_time)
      return SimOutcome::error("frames: " + std::to_string(n) + " frames would take the clock past " +
                               format_value(core::Value(k_max_set_time)) + " s (it is at " +
                               format_value(core::Value(now)) + ")");
    for (long i = 0; i < n; ++i) {
      host.frame();
      // A time scale above 1 gets there sooner.
      if (host.world().time().time > k_max_set_time)
        return SimOutcome::error("frames: the clock passed " + format_value(core::Value(k_max_set_time)) + " s");
    }
    return SimOutcome::ok();
  };
}

SimStep compile_seconds(const ScriptWords& l, std::string& error) {
  double t = 0;
  if (l.words.size() != 2 || !parse_float(l.words[1], t) || t < 0)
    return error = "expected: seconds T (game seconds, a number from 0)", nullptr;
  return [t](host::Host& host) {
    auto ready = need_launch(host);
    if (ready.kind != SimOutcome::Kind::ok) return ready;
    const double now = host.world().time().time;
    // T counts game seconds, so it can be added to the clock directly, with no regard to the time
    // scale.
    if (now + t > k_max_set_time)
      return SimOutcome::error("seconds: " + format_value(core::Value(t)) + " s would take the clock past " +
                               format_value(core::Value(k_max_set_time)) + " s (it is at " +
                               format_value(core::Value(now)) + ")");
    // Summed in double, frame by frame, so that 60 frames of 1/60 s make one second whatever
    // the game time's own float rounding says.
    double passed = 0;
    // Counts frames in a row without game time; one frame that moves the clock sets it back to 0.
    long stalled = 0;
    // The margin is a millionth of T, and at least a millionth of a second. Without it, a sum that
    // ends a hair under T through rounding would cost one frame more: `seconds 1` at 1/60 s could
    // run 61. `seconds 0` runs no frame, as 0.000001 is not below 0.
    while (passed + 1e-6 * std::max(1.0, t) < t) {
      host.frame();
      // Read after the frame, so it is the time that this frame added.
      const float dt = host.world().time().delta_time;
      passed += dt;
      stalled = dt > 0 ? 0 : stalled + 1;
      if (stalled >= k_stalled_frames)
        return SimOutcome::failed("seconds: no game time passed in " + std::to_string(k_stalled_frames) +
                                  " frames (the time scale is 0)");
    }
    return SimOutcome::ok();
  };
}

SimStep compile_until(const ScriptWords& l, std::string& error) {
  if (l.words.size() < 4) return error = "expected: until NAME OP VALUE [within N]", nullptr;
  long limit = k_default_until_frames;
  std::size_t value_end = l.words.size();
  // Six words is the least that holds NAME OP VALUE within N. In a shorter line "within" is part
  // of the value, so `until A.b == within 5` compares with "within 5".
  if (l.words.size() >= 6 && l.words[l.words.size() - 2] == "within") {
    if (!parse_count(l.words.back(), limit)) return error = "within needs a whole number of frames", nullptr;
    value_end = l.words.size() - 2;
  }
  // Held by a shared pointer, so copies of the step share one parsed condition.
  auto c = std::make_shared<Condition>();
  error = compile_condition(l, value_end, *c);
  if (!error.empty()) return nullptr;
  return [c, limit](host::Host& host) {
    auto ready = need_launch(host);
    if (ready.kind != SimOutcome::Kind::ok) return ready;
    std::string seen;
    // The condition is tested before the first frame, so one that already holds costs no time.
    // With `within 3` it is tested four times, around three frames; `within 0` tests once and runs
    // none.
    for (long frames = 0;; ++frames) {
      bool holds = false;
      auto r = check(host, *c, holds, seen);
      // A NAME that cannot be read ends the wait at once with its error instead of using up the
      // limit.
      if (r.kind != SimOutcome::Kind::ok || holds) return r;
      if (frames == limit)
        return SimOutcome::failed("until " + c->text + ": not reached within " + std::to_string(limit) +
                                  " frames (seen " + c->name.text + "=" + seen + ")");
      host.frame();
    }
  };
}

SimStep compile_tap(const ScriptWords& l, std::string& error) {
  // These stand when the line gives no point, which makes a bare `tap` land in the middle of the
  // screen.
  double x = host::k_headless_screen_width / 2, y = host::k_headless_screen_height / 2;
  if (l.words.size() == 3) {
    if (!parse_float(l.words[1], x) || !parse_float(l.words[2], y)) return error = "expected: tap [X Y]", nullptr;
  } else if (l.words.size() != 1) {
    return error = "expected: tap [X Y]", nullptr;
  }
  const glm::vec2 at(static_cast<float>(x), static_cast<float>(y));
  return [at](host::Host& host) {
    auto ready = need_launch(host);
    // The touch is queued and no frame is run here, so the script needs a `frames`, `seconds` or
    // `until` after it to move the game on.
    if (ready.kind == SimOutcome::Kind::ok) host.queue_touch(at);
    return ready;
  };
}

SimStep compile_back(const ScriptWords& l, std::string& error) {
  if (l.words.size() != 1) return error = "back takes no words", nullptr;
  return [](host::Host& host) {
    auto ready = need_launch(host);
    if (ready.kind == SimOutcome::Kind::ok) host.queue(host::HostInput::back);
    return ready;
  };
}

// `interrupt`: what a hidden page or a window losing focus does (a run under way is put on hold
// from the next frame); `resume`: the player goes on.
SimStep compile_interrupt(const ScriptWords& l, std::string& error) {
  if (l.words.size() != 1) return error = l.words[0] + " takes no words", nullptr;
  // Serves two commands and tells them apart by their first word: anything but "interrupt" is
  // treated as `resume`.
  const bool pause = l.words[0] == "interrupt";
  return [pause](host::Host& host) {
    auto ready = need_launch(host);
    if (ready.kind != SimOutcome::Kind::ok) return ready;
    if (pause) {
      app::interrupt(host);
    } else {
      app::go_on(host);
    }
    return ready;
  };
}

SimStep compile_press(const ScriptWords& l, std::string& error) {
  if (l.words.size() != 2) return error = "expected: press Class.Operation", nullptr;
  const std::string& w = l.words[1];
  // Without a dot, `substr(0, npos)` is the whole word. An unknown class is thus reported by name
  // first, and a known class on its own gets the usage message.
  const auto dot = w.find('.');
  const auto* cls = core::ClassRegistry::instance().find(w.substr(0, dot));
  if (!cls) return error = "unknown class \"" + w.substr(0, dot) + "\"", nullptr;
  if (dot == std::string::npos) return error = "expected: press Class.Operation", nullptr;
  const auto* method = cls->find_method(w.substr(dot + 1));
  if (!method) return error = cls->name + " has no operation \"" + w.substr(dot + 1) + "\"", nullptr;
  // The step keeps pointers into the class registry, so the class and its method must stay
  // registered for as long as the step can run.
  return [cls, method](host::Host& host) {
    auto ready = need_launch(host);
    if (ready.kind != SimOutcome::Kind::ok) return ready;
    // Looked up each time the step runs, because the component may come and go with the scene.
    auto* c = host.world().find_component(*cls);
    if (!c) return SimOutcome::error("press: there is no " + cls->name + " in the scene");
    // An ok outcome means that the operation was queued, not that it has run.
    host.world().queue_operation(c->handle(), *method);
    return SimOutcome::ok();
  };
}

SimStep compile_pref(const ScriptWords& l, std::string& error) {
  if (l.words.size() == 4 && l.words[1] == "set") {
    char* end = nullptr;
    errno = 0;
    // Read as 64 bits so that the range test can see a value such as 2147483648, which is one too
    // many for the store. Larger ones still, beyond 64 bits, are caught through errno.
    const long long value = std::strtoll(l.words[3].c_str(), &end, 10);
    // The empty word needs its own test: strtoll leaves `end` at its terminator, which looks like
    // a number read to the end.
    if (!l.words[3].empty() && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX) {
      const std::string key = l.words[2];
      const auto v = static_cast<std::int32_t>(value);
      // No launch is asked for, so a script may write preferences ahead of its `launch`.
      return [key, v](host::Host& host) {
        host.store().set_int(key, v);
        return SimOutcome::ok();
      };
    }
  }
  return error = "expected: pref set KEY VALUE (a 32-bit integer)", nullptr;
}

SimStep compile_print(const ScriptWords& l, std::string& error) {
  if (l.words.size() < 2) return error = "expected: print NAME ...", nullptr;
  // One slot for each word after the command, so word i goes to slot i - 1.
  auto names = std::make_shared<std::vector<Name>>(l.words.size() - 1);
  for (std::size_t i = 1; i < l.words.size(); ++i) {
    // All names are parsed before the step exists, so a typo in the last one keeps the first from
    // being printed.
    auto err = parse_name(l.words[i], (*names)[i - 1]);
    if (!err.empty()) return error = l.words[i] + ": " + err, nullptr;
  }
  return [names](host::Host& host) {
    for (const auto& n : *names) {
      Reading r;
      auto err = read_name(host, n, r);
      // Stops at the first name that cannot be read; the lines before it are already out.
      if (!err.empty()) return SimOutcome::error(n.text + ": " + err);
      host.out() << n.text << '=' << format_reading(r) << '\n';
    }
    return SimOutcome::ok();
  };
}

SimStep compile_expect(const ScriptWords& l, std::string& error) {
  if (l.words.size() < 4) return error = "expected: expect NAME OP VALUE", nullptr;
  auto c = std::make_shared<Condition>();
  error = compile_condition(l, l.words.size(), *c);
  if (!error.empty()) return nullptr;
  return [c](host::Host& host) {
    bool holds = false;
    std::string seen;
    auto r = check(host, *c, holds, seen);
    // An error means the comparison could not be made, and nothing is printed; a condition that is
    // false is a failure, reported below after the value.
    if (r.kind != SimOutcome::Kind::ok) return r;
    host.out() << c->name.text << '=' << seen << '\n';
    if (!holds) return SimOutcome::failed("expect " + c->text + ": failed (seen " + c->name.text + "=" + seen + ")");
    return SimOutcome::ok();
  };
}

SimStep compile_set(const ScriptWords& l, std::string& error) {
  if (l.words.size() < 3) return error = "expected: set NAME VALUE", nullptr;
  auto name = std::make_shared<Name>();
  auto err = parse_name(l.words[1], *name);
  if (!err.empty()) return error = l.words[1] + ": " + err, nullptr;
  // The frame count is refused while the script is read. Other names that turn out not to be
  // writable, such as a module value without a writer, are found by write_name when the step runs.
  if (name->root == Name::Root::frame || (name->root == Name::Root::time && !name->steps.empty()))
    return error = l.words[1] + " cannot be written", nullptr;
  auto value = std::make_shared<WrittenValue>();
  const std::string text = l.rest_from(2);
  err = parse_written_value(text, *value);
  if (!err.empty()) return error = "the value \"" + text + "\": " + err, nullptr;
  return [name, value](host::Host& host) {
    auto e = write_name(host, *name, *value);
    return e.empty() ? SimOutcome::ok() : SimOutcome::error("set " + name->text + ": " + e);
  };
}

// app:quit (whether the game asked to quit), app:url (the last link it opened, or null) and
// app:urlCount: what the recording application services saw during this launch.
SimRoot app_root() {
  SimRoot root;
  root.prefix = "app:";
  // An empty string accepts the key.
  root.check = [](std::string_view key) {
    if (key == "quit" || key == "url" || key == "urlCount" || key == "paused") return std::string();
    return "unknown application value \"" + std::string(key) + "\" (app:quit, app:url, app:urlCount, app:paused)";
  };
  // The last branch takes whatever is left as `url`, so a key added to the check above needs its
  // own branch here or it would read as the last link.
  root.read = [](host::Host& host, std::string_view key, core::Value& out) {
    const auto& app = host.app_services();
    if (key == "quit")
      out = core::Value(app.quit_requested);
    else if (key == "paused")
      out = core::Value(host.paused_after_queue());
    else if (key == "urlCount")
      out = core::Value(static_cast<std::int64_t>(app.urls.size()));
    else
      out = app.urls.empty() ? core::Value() : core::Value(app.urls.back());
    return std::string();
  };
  return root;
}

}  // namespace

// Each compile function returns a step, or null with `error` set when the line is at fault. A new
// command needs both that function and its line here.
void register_builtin_commands(SimRegistry& r) {
  r.add_root(app_root());
  r.add_command("launch", compile_launch);
  r.add_command("frames", compile_frames);
  r.add_command("seconds", compile_seconds);
  r.add_command("until", compile_until);
  r.add_command("tap", compile_tap);
  r.add_command("back", compile_back);
  r.add_command("interrupt", compile_interrupt);
  r.add_command("resume", compile_interrupt);
  r.add_command("press", compile_press);
  r.add_command("pref", compile_pref);
  r.add_command("print", compile_print);
  r.add_command("expect", compile_expect);
  r.add_command("set", compile_set);
}

}  // namespace platform::sim
