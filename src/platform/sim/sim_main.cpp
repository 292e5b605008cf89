// The simulator's command: the script's source, then run_script.
#include "platform/sim/sim_main.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_script.h"

namespace platform::sim {

int sim_main(const SimCommandLine& cl, std::istream& in, std::ostream& out, std::ostream& err) {
  // The script is gathered whole before it runs, so a fault in its last line can be found before
  // the first step.
  std::ostringstream text;
  if (cl.script == "-") {
    text << in.rdbuf();
  } else {
    errno = 0;
    std::ifstream file(cl.script, std::ios::binary);
    if (!file) {
      // A failed open need not set errno, which was cleared above; EIO then stands in for
      // "Success".
      err << "tapdrift sim: cannot read the script " << cl.script << ": " << std::strerror(errno != 0 ? errno : EIO)
          << '\n';
      return 2;
    }
    text << file.rdbuf();
  }
  return run_script(cl.options, text.str(), out, err);
}

}  // namespace platform::sim
