// The simulator console's tables: commands (the first word of a script line), roots of NAMEs
// that modules add (`ads:interstitialLoaded`), hooks run at each `launch` and hooks run at the
// start of each frame. The built-in commands live in the same command table; the ads client,
// the autopilot and the game register their own from static initialisers:
//
//   static const bool registered = [] {
//     platform::sim::SimRegistry::instance().add_command("autoplay", compile_autoplay);
//     return true;
//   }();
//
// The words a command or root accepts are an interface other tools are written against: list
// them in docs/sim.md.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace host {
class Host;
}

namespace platform::sim {


// What running one line came to. `failed` is a check that did not hold (exit status 1);
// `error` is a line that cannot be carried out (exit status 2).
struct SimOutcome {
  enum class Kind { ok, failed, error };
  Kind kind = Kind::ok;
  std::string message;

  static SimOutcome ok() { return {}; }
  static SimOutcome failed(std::string m) { return {Kind::failed, std::move(m)}; }
  static SimOutcome error(std::string m) { return {Kind::error, std::move(m)}; }
};

// One compiled line, run when the script reaches it.
using SimStep = std::function<SimOutcome(host::Host& host)>;

// One line of a script split into words: separated by spaces, a `#` outside double quotes ends
// the line, and a word keeps its double quotes ("Total: 5" is one word, quotes included).
struct ScriptWords {
  std::string line;  // the line without its comment
  std::vector<std::string> words;
  std::vector<std::size_t> starts;  // where each word starts in `line`

  // The line from word `k` on, as written (values such as "(0.3, 20.075, -19.9)"); empty past
  // the last word.
  std::string rest_from(std::size_t k) const;
};

// Splits one line; "" or what is wrong (a text missing its closing quote).
std::string split_script_line(std::string_view text, ScriptWords& out);

// Compiles one line when the script is read, before anything runs (`line.words[0]` is the
// command's own word). Returns the step, or sets `error`: the script is bad, its exit status
// is 2 and none of it runs.
using SimCommand = std::function<SimStep(const ScriptWords& line, std::string& error)>;

// A root of NAMEs that a module adds. A NAME that starts with `prefix` ("ads:") is this root, and
// the rest of the NAME is its key; such a NAME takes no steps.
struct SimRoot {
  std::string prefix;
  // When the script is read: "" or what is wrong with the key (an unknown one). May be empty.
  std::function<std::string(std::string_view key)> check;
  // When the NAME is read: "" and the value, or what went wrong (exit status 2).
  std::function<std::string(host::Host& host, std::string_view key, core::Value& out)> read;
  // For `set`: "" or what went wrong. Empty for a root that cannot be written.
  std::function<std::string(host::Host& host, std::string_view key, const core::Value& value)> write;
};

class SimRegistry {
 public:
  // The process-wide tables, holding the built-in commands from the first call on.
  static SimRegistry& instance();

  // Adds a command; a later command of the same word replaces the earlier one.
  void add_command(std::string word, SimCommand compile);
  // Adds a root; its prefix must end with ':' and must not be "object:", "pref:" or "app:".
  void add_root(SimRoot root);
  // Adds a hook run at each `launch` once the new world exists, with its services, and before the
  // scene loads: where a module installs what the world needs (a physics system, the ad client).
  void add_launch_hook(std::function<void(host::Host& host)> hook);
  // Adds a hook run at the start of every frame of the headless host, before World::frame: where
  // a module advances a clock of its own by the frame's time (the ad client's tick). Valid at any
  // time before the frames it is meant for; it must not allocate in steady play.
  void add_frame_hook(std::function<void(host::Host& host)> hook);

  const SimCommand* find_command(std::string_view word) const;
  // The root whose prefix starts `name`, or null.
  const SimRoot* find_root(std::string_view name) const;
  const std::vector<std::function<void(host::Host&)>>& launch_hooks() const { return launch_hooks_; }
  const std::vector<std::function<void(host::Host&)>>& frame_hooks() const { return frame_hooks_; }

 private:
  std::map<std::string, SimCommand, std::less<>> commands_;
  std::vector<SimRoot> roots_;
  std::vector<std::function<void(host::Host&)>> launch_hooks_;
  std::vector<std::function<void(host::Host&)>> frame_hooks_;
};

// Adds the built-in commands (launch, frames, print, ...) and the root "app:" to `r`; called by
// instance().
void register_builtin_commands(SimRegistry& r);

}  // namespace platform::sim
