// The simulator's command line: options, the script's source, then run_script.
#include "platform/sim/sim_main.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/time.h"
#include "platform/sim/sim_script.h"

namespace platform::sim {

// Turns the simulator's arguments into options and script text and hands them to run_script, whose
// result becomes the exit status. sim_main calls parse_sim_command_line first; a non-empty message
// from it is printed with the usage line and ends in status 2 before a script is opened. A script
// file that cannot be opened also gives 2. The parser resets its output to defaults at the start,
// so after an error it may hold just part of the options.
std::string parse_sim_command_line(const std::vector<std::string>& args, SimCommandLine& out) {
  out = SimCommandLine();
  // The default script is already "-", so its text cannot tell whether one was given; with this
  // flag a second "-" is still refused as a second script.
  bool have_script = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i], value;
    const bool is_option = word.size() > 2 && word.compare(0, 2, "--") == 0;
    if (is_option) {
      // Both --seed=7 and --seed 7 end up as word --seed and value 7. The split is at the first =,
      // so --data-dir=a=b keeps a=b as the folder.
      if (auto eq = word.find('='); eq != std::string::npos) {
        value = word.substr(eq + 1);
        word.resize(eq);
      } else if (word == "--seed" || word == "--dt" || word == "--data-dir" || word == "--scene") {
        if (i + 1 == args.size()) return word + " needs a value";
        value = args[++i];
      }
      char* end = nullptr;
      // strtoull signals overflow through errno and does not clear it on success, so an older
      // error would otherwise reject a good seed.
      errno = 0;
      if (word == "--seed") {
        if (value.empty() || value[0] == '-') return "--seed needs a whole number from 0";
        out.options.seed = std::strtoull(value.c_str(), &end, 10);
        if (*end != '\0' || errno != 0) return "--seed needs a whole number from 0, not \"" + value + "\"";
      } else if (word == "--dt") {
        const double dt = std::strtod(value.c_str(), &end);
        const double longest = core::Time{}.max_frame_time;
        if (value.empty() || *end != '\0' || !std::isfinite(dt) || dt <= 0 || dt > longest + 1e-9)
          return "--dt needs a frame time in seconds, above 0 and at most 1/3, not \"" + value + "\"";
        out.options.dt = static_cast<float>(dt);
      } else if (word == "--data-dir") {
        if (value.empty()) return "--data-dir needs a folder";
        out.options.data_dir = value;
      } else if (word == "--scene") {
        if (value.empty()) return "--scene needs a file";
        out.options.scene_file = value;
      } else {
        return "unknown option " + word;
      }
    } else {
      if (have_script) return "only one script may be given (\"" + out.script + "\" and \"" + word + "\")";
      if (word.size() > 1 && word[0] == '-') return "unknown option " + word;
      out.script = word;
      have_script = true;
    }
  }
  return "";
}

int sim_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  SimCommandLine cl;
  if (auto error = parse_sim_command_line(args, cl); !error.empty()) {
    err << "tapdrift sim: " << error << "\n"
        << "usage: tapdrift sim [--seed N] [--dt SECONDS] [--data-dir DIR] [--scene FILE] [SCRIPT|-]\n";
    return 2;
  }
  std::ostringstream text;
  if (cl.script == "-") {
    text << in.rdbuf();
  } else {
    std::ifstream file(cl.script, std::ios::binary);
    if (!file) {
      err << "tapdrift sim: cannot read the script " << cl.script << '\n';
      return 2;
    }
    text << file.rdbuf();
  }
  return run_script(cl.options, text.str(), out, err);
}

}  // namespace platform::sim
