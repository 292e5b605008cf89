// What the whole-game benchmarks share.
#include "tools/bench_support.h"

#include <cstdio>
#include <cstring>

namespace tools {

void save_returning_player(platform::storage::PreferenceStore& store, int level) {
  store.set_int("bestrec", 500);
  store.set_int("cur_lvl_txt", level);
  store.set_int("nxt_lvl_txt", level + 1);
}

long peak_rss_kib() {
#ifdef __EMSCRIPTEN__
  // Under Node.js with the host's file system, /proc would describe Node's process, not ours.
  return 0;
#else
  // The kernel's high-water mark of this process alone. getrusage's ru_maxrss is no substitute:
  // Linux carries it across exec, so a program started by a large parent reports the parent's.
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      if (std::sscanf(line + 6, "%ld", &kib) != 1) kib = 0;
      break;
    }
  std::fclose(status);
  return kib;
#endif
}

}  // namespace tools
