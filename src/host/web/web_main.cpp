// The page's program: the game in the browser. The page's arguments come from its address
// (the shell turns "?seed=3&mute" into "--seed 3 --mute"); main sets the game up and returns,
// leaving the frames to the browser.
#include <iostream>
#include <string>
#include <vector>

#include "host/web/web_play.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (auto error = platform::app::web::start_web_play(args); !error.empty()) {
    std::cerr << "tapdrift: " << error << '\n';
    return 1;
  }
  return 0;
}
