// Loading the GL driver is most of a window's start: Mesa's is one library of 25 MB that brings
// LLVM's 100 MB, and the dynamic loader relocates them symbol by symbol (40 ms of the 60 that
// glfwCreateWindow takes under Xvfb). Started on a thread of its own at launch, the load overlaps
// GLFW's connection to the display and the reading of the game's files, and the window then finds
// the driver loaded. Only done where the library the window will load is certain: Mesa the only
// EGL vendor, and every DRI driver of its folder one and the same file (Debian builds them all as
// hard links of one library), with no setting of the player's choosing another.
#pragma once

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace platform::app::desktop {

// Whether every EGL vendor file in these folders (glvnd's *.json) names Mesa's library, and there
// is at least one: then glvnd can only load Mesa.
bool mesa_is_the_only_egl_vendor(const std::vector<std::filesystem::path>& vendor_folders);

// The file that every *_dri.so in the folder is (hard links of one library), or "" when they are
// different files or there are none: then which one Mesa loads depends on the display's device.
std::string single_dri_driver(const std::filesystem::path& folder);

class GlDriverPreload {
 public:
  GlDriverPreload() = default;
  GlDriverPreload(const GlDriverPreload&) = delete;
  GlDriverPreload& operator=(const GlDriverPreload&) = delete;
  ~GlDriverPreload() { finish(); }

  // Starts loading Mesa's EGL library and DRI driver on a thread of its own, where certain as
  // above; returns at once. The libraries stay loaded: the window uses them.
  void start();
  // Waits for the load (the window does not need to: the dynamic loader serialises the two).
  void finish();

 private:
  std::thread thread_;
};

}  // namespace platform::app::desktop
