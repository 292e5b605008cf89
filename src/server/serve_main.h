// `tapdrift serve`: the leaderboard server. Options and their defaults are in docs/server.md.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace server {

// Runs until SIGINT or SIGTERM. Prints "listening on http://HOST:PORT" to `out` once it accepts
// connections (with --listen HOST:0 the port is the one the system chose), and one line per
// request to `log`. Returns the process's exit status.
int serve_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& log);

}  // namespace server
