/*
 * Gathers a folder's matching entries, sorts them and folds each into the caller's running hash.
 */
#include "platform/core/content_hash.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform::core {

bool fold_folder_files(const std::string& folder, std::string_view extension, std::uint64_t& h) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  if (ec) return false;
  // Directory iteration has no specified order, and the hash depends on order.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    // On failure h may already include earlier files, so discard it.
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    const std::string name = file.filename().string();
    // Lengths mark the boundaries: without them, name "ab" with bytes "c" would fold like "a" with
    // "bc".
    const std::uint64_t sizes[2] = {name.size(), bytes.size()};
    h = fnv1a(h, sizes, sizeof sizes);
    h = fnv1a(h, name.data(), name.size());
    h = fnv1a(h, bytes.data(), bytes.size());
  }
  return true;
}

}  // namespace platform::core
