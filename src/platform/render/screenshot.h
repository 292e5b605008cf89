// Reading the framebuffer back and saving it as a PNG (the window's test hooks use it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::render {

// Reads the bound framebuffer (call before presenting it) into rgba, rows from top to bottom,
// alpha forced opaque. Returns false on a GL error.
bool read_framebuffer(int width, int height, std::vector<std::uint8_t>& rgba);

// Writes top-to-bottom RGBA pixels as a PNG file. Returns false when the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

// read_framebuffer then write_png.
bool save_screenshot(const std::string& path, int width, int height);

}  // namespace platform::render
