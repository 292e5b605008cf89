// What the whole-game benchmarks share.
#include "tools/bench_support.h"

#include <sys/resource.h>

namespace tools {

void save_returning_player(platform::storage::PreferenceStore& store, int level) {
  store.set_int("bestrec", 500);
  store.set_int("cur_lvl_txt", level);
  store.set_int("nxt_lvl_txt", level + 1);
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace tools
