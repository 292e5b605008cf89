// The console's command, root, launch-hook and frame-hook tables.
#include "platform/sim/sim_registry.h"

namespace platform::sim {

std::string ScriptWords::rest_from(std::size_t k) const {
  if (k >= starts.size()) return "";
  // Only the tail is trimmed, so spacing inside a value survives: for `set a.b (1, 2)  ` and k = 2
  // the result is "(1, 2)", although the splitter made two words of it.
  std::string r = line.substr(starts[k]);
  while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.pop_back();
  return r;
}

std::string split_script_line(std::string_view text, ScriptWords& out) {
  out = ScriptWords();
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    if (i == text.size() || text[i] == '#') break;
    const std::size_t start = i;
    bool comment = false;
    // A `#` also ends the line in the middle of a word: `a#b` gives the word `a`.
    while (i < text.size() && !space(text[i])) {
      if (text[i] == '#') {
        comment = true;
        break;
      }
      if (text[i] == '"') {
        // Spaces and `#` inside quotes belong to the word. A backslash skips the next character so
        // that \" does not close the text; the escapes stay undecoded here and Reader::text turns
        // them into characters.
        for (++i; i < text.size() && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        // The test is >= because a backslash at the very end moves i one past the size.
        if (i >= text.size()) return "a text is missing its closing quote";
      }
      ++i;
    }
    out.starts.push_back(start);
    out.words.emplace_back(text.substr(start, i - start));
    if (comment) break;
  }
  // The cut is taken from the front of `text`, so the offsets in `starts` are valid in `line` too.
  out.line = std::string(text.substr(0, i));
  return "";
}

SimRegistry& SimRegistry::instance() {
  static SimRegistry* r = [] {
    auto* registry = new SimRegistry();  // lives for the whole process, used by static initialisers
    // The new object is passed in directly: calling instance() from here would re-enter the
    // initialisation of this static.
    register_builtin_commands(*registry);
    return registry;
  }();
  return *r;
}

void SimRegistry::add_command(std::string word, SimCommand compile) { commands_[std::move(word)] = std::move(compile); }

void SimRegistry::add_root(SimRoot root) { roots_.push_back(std::move(root)); }

void SimRegistry::add_launch_hook(std::function<void(host::Host&)> hook) { launch_hooks_.push_back(std::move(hook)); }

void SimRegistry::add_frame_hook(std::function<void(host::Host&)> hook) { frame_hooks_.push_back(std::move(hook)); }

const SimCommand* SimRegistry::find_command(std::string_view word) const {
  auto it = commands_.find(word);
  return it == commands_.end() ? nullptr : &it->second;
}

// Roots are tried in the order they were added and the first match wins. An empty prefix is passed
// over, as it would match every NAME. The result points into `roots_`, so a later add_root may
// invalidate it.
const SimRoot* SimRegistry::find_root(std::string_view name) const {
  for (auto& r : roots_)
    if (!r.prefix.empty() && name.substr(0, r.prefix.size()) == r.prefix) return &r;
  return nullptr;
}

}  // namespace platform::sim
