// Reading a whole script, then running it line by line on one host.
#include "platform/sim/sim_script.h"

#include <string>
#include <vector>

#include "platform/sim/sim_registry.h"

namespace platform::sim {

namespace {

// `number` counts from 1 over every line of the script, blank ones included, so messages match
// what an editor shows.
struct CompiledLine {
  int number;
  SimStep step;
};

void report(std::ostream& err, int line, const std::string& message) {
  err << "tapdrift sim: line " << line << ": " << message << '\n';
}

// Reads and checks every line; "" or the first bad line's message (and its number in `line`).
std::string compile(std::string_view script, std::vector<CompiledLine>& lines, int& line) {
  int number = 0;
  std::size_t pos = 0;
  // With <= a final line without a newline and an empty script both take the same path. For "a\nb"
  // (size 3) pos goes 0, 2, 4 and the loop ends.
  while (pos <= script.size()) {
    auto end = script.find('\n', pos);
    if (end == std::string_view::npos) end = script.size();
    const std::string_view text = script.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    ScriptWords words;
    auto error = split_script_line(text, words);
    // Blank and comment-only lines are counted above but leave no step to run.
    if (error.empty() && words.words.empty()) continue;
    SimStep step;
    if (error.empty()) {
      const SimCommand* command = SimRegistry::instance().find_command(words.words[0]);
      if (!command)
        error = "unknown command \"" + words.words[0] + "\"";
      else
        step = (*command)(words, error);
      // Calling an empty std::function throws, so a command that returns one without setting an
      // error is turned into a script error here.
      if (error.empty() && !step) error = "the command \"" + words.words[0] + "\" gave nothing to run";
    }
    if (!error.empty()) {
      line = number;
      return error;
    }
    lines.push_back({number, std::move(step)});
  }
  return "";
}

}  // namespace

std::string check_script(std::string_view script) {
  std::vector<CompiledLine> lines;
  int line = 0;
  const std::string error = compile(script, lines, line);
  return error.empty() ? error : "line " + std::to_string(line) + ": " + error;
}

int run_script(const host::HostOptions& options, std::string_view script, std::ostream& out, std::ostream& err) {
  std::vector<CompiledLine> lines;
  int bad_line = 0;
  // Compiling comes before the host is made, so a bad last line keeps the first one from running.
  if (const std::string error = compile(script, lines, bad_line); !error.empty()) {
    report(err, bad_line, error);
    return k_sim_bad;
  }

  host::Host host(options, out);
  if (auto error = host.open(); !error.empty()) {
    err << "tapdrift sim: " << error << '\n';
    return k_sim_bad;
  }
  for (auto& line : lines) {
    const SimOutcome outcome = line.step(host);
    if (outcome.kind == SimOutcome::Kind::ok) continue;
    // Flushing first puts the values printed so far ahead of the failure message when both streams
    // go to the same terminal.
    out.flush();
    report(err, line.number, outcome.message);
    // The first outcome that is not ok ends the run; later lines are not tried.
    return outcome.kind == SimOutcome::Kind::failed ? k_sim_failed : k_sim_bad;
  }
  return k_sim_ok;
}

}  // namespace platform::sim
