// The renderer's GL programs, compiled and linked from their sources, or given back by the driver
// from a file of the player's data folder where the driver can hand linked programs out as bytes
// (glGetProgramBinary: Mesa can, WebGL cannot). Compiling and linking the shaders is about a tenth
// of a window's start otherwise, the same work at every launch.
//
// The file holds every program of the last launch, under a key of the driver (its vendor, renderer
// and version) and each program under a key of its two sources. A file of another driver, a
// damaged one, or a program the driver refuses is compiled over, and the file is written anew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::render {

class ProgramCache {
 public:
  // Reads the file at path ("" keeps nothing, and link() just compiles and links); needs the GL
  // context current.
  void open(const std::string& path);

  // The program of these sources: the kept one when the driver takes it back, else compiled and
  // linked (and kept for the next launch). 0 and error filled when a shader does not compile or
  // the two do not link.
  unsigned link(const char* vertex, const char* fragment, std::string* error);

  // Writes the file when a program was compiled since it was read. False when writing fails.
  bool save();

  // How many programs the last link() calls took from the file (for tests and the benchmark).
  int reused() const { return reused_; }

 private:
  struct Entry {
    std::uint64_t sources = 0;
    std::uint32_t format = 0;
    std::string binary;
  };
  std::string path_;
  std::uint64_t driver_ = 0;
  bool binaries_ = false;  // the driver can hand programs out
  bool changed_ = false;
  int reused_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace platform::render
