// Writes the manual page of `tapdrift` (section 6) to the file given, from the command line's
// own definitions; the build runs it.
#include <fstream>
#include <iostream>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tapdrift-man-page FILE\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  cli::write_man_page(out);
  out.close();
  if (!out) {
    std::cerr << "tapdrift-man-page: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
