#include "host/desktop/gl_driver_preload.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/render/baked_bytes.h"

namespace platform::app::desktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_mesa_egl = "libEGL_mesa.so.0";

// glvnd's own folders of vendor files, where no setting names others.
const std::vector<fs::path>& vendor_folders() {
  static const std::vector<fs::path> folders = {"/etc/glvnd/egl_vendor.d", "/usr/share/glvnd/egl_vendor.d"};
  return folders;
}

// Settings that choose another vendor, another driver folder or another driver file.
bool player_chose_the_driver() {
  for (const char* name : {"__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS", "LIBGL_DRIVERS_PATH"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

bool mesa_is_the_only_egl_vendor(const std::vector<fs::path>& folders) {
  int vendors = 0;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".json") continue;
      std::string text;
      if (!render::read_whole_file(entry.path().string(), text) || text.find(k_mesa_egl) == std::string::npos)
        return false;
      ++vendors;
    }
  }
  return vendors > 0;
}

std::string single_dri_driver(const fs::path& folder) {
  std::string first;
  dev_t device = 0;
  ino_t inode = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 7 || name.compare(name.size() - 7, 7, "_dri.so") != 0) continue;
    struct stat st {};
    if (stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (first.empty()) {
      first = entry.path().string();
      device = st.st_dev;
      inode = st.st_ino;
    } else if (st.st_dev != device || st.st_ino != inode) {
      return "";
    }
  }
  return first;
}

void GlDriverPreload::start() {
  finish();
  thread_ = std::thread([] {
    // Even the choice reads files: it is made on this thread too, off the window's.
    if (player_chose_the_driver() || !mesa_is_the_only_egl_vendor(vendor_folders())) return;
    // The flags Mesa's own loading uses, so that its later dlopen of the same files finds them
    // done. The handles are kept: the window's driver is these libraries.
    void* egl = dlopen(k_mesa_egl, RTLD_NOW | RTLD_LOCAL);
    if (egl == nullptr) return;
    // Mesa keeps its drivers in dri/ beside its libraries.
    Dl_info info{};
    void* symbol = dlsym(egl, "__egl_Main");
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return;
    const std::string driver = single_dri_driver(fs::path(info.dli_fname).parent_path() / "dri");
    if (!driver.empty()) dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL);
  });
}

void GlDriverPreload::finish() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform::app::desktop
