// The GL driver is loaded ahead of the window only where the library the window will load is
// certain: Mesa the only EGL vendor, and every DRI driver one file.
#include "host/desktop/gl_driver_preload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::app::desktop::mesa_is_the_only_egl_vendor;
using platform::app::desktop::single_dri_driver;

class GlDriverPreloadTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes running at once apart. Clearing the folder
  // first matters because ids get reused, so an aborted run may have left files there.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tapdrift-preload-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "etc");
    fs::create_directories(root_ / "share");
    fs::create_directories(root_ / "dri");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The path is relative to root_, and its parent folder must already exist, since ofstream
  // creates none and a failed open raises no error here.
  void write(const fs::path& path, const std::string& text) { std::ofstream(root_ / path) << text; }
  // The library name goes into the JSON unescaped, so it must hold no quotes or backslashes.
  static std::string vendor(const char* library) {
    return std::string(R"({"file_format_version": "1.0.0", "ICD": {"library_path": ")") + library + "\"}}";
  }
  std::vector<fs::path> folders() const { return {root_ / "etc", root_ / "share"}; }

  fs::path root_;
};

TEST_F(GlDriverPreloadTest, OnlyMesaAsTheOneVendorCounts) {
  EXPECT_FALSE(mesa_is_the_only_egl_vendor(folders())) << "no vendor files: nothing is certain";
  EXPECT_FALSE(mesa_is_the_only_egl_vendor({root_ / "missing"}));
  write("share/50_mesa.json", vendor("libEGL_mesa.so.0"));
  write("share/README", "not a vendor file");
  EXPECT_TRUE(mesa_is_the_only_egl_vendor(folders()));
  // Mesa's file stays in share while this one lands in etc, so the answer has to come from both
  // folders together.
  write("etc/10_nvidia.json", vendor("libEGL_nvidia.so.0"));
  EXPECT_FALSE(mesa_is_the_only_egl_vendor(folders())) << "another vendor may take the display";
}

TEST_F(GlDriverPreloadTest, DriversMustAllBeOneFile) {
  EXPECT_EQ(single_dri_driver(root_ / "dri"), "");
  EXPECT_EQ(single_dri_driver(root_ / "missing"), "");
  write("dri/swrast_dri.so", "one library");
  // A hard link gives the same file a second name, so two driver names still count as one library.
  fs::create_hard_link(root_ / "dri/swrast_dri.so", root_ / "dri/iris_dri.so");
  write("dri/libsomething.so", "not a driver");
  const std::string one = single_dri_driver(root_ / "dri");
  // Either name will do, as directory iteration order is unspecified.
  EXPECT_TRUE(one == (root_ / "dri/swrast_dri.so").string() || one == (root_ / "dri/iris_dri.so").string()) << one;
  write("dri/radeonsi_dri.so", "a library of its own");
  EXPECT_EQ(single_dri_driver(root_ / "dri"), "") << "which one loads depends on the device";
}

}  // namespace
