// The `tapdrift` command: `play` (the default) opens the game in a window, `sim` runs the
// headless simulator on a scenario script, `bench` runs whole-game benchmarks.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "play";
  std::fprintf(stderr, "tapdrift: '%s' is not built yet\n", cmd.c_str());
  return 2;
}
