// What a cached or baked file was made from, in one number: FNV-1a over 64 bits, and a folder's
// files folded in by name. A file made from other inputs then carries another number and is made
// again instead of being trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::core {

inline constexpr std::uint64_t k_fnv1a_start = 14695981039346656037ull;

inline std::uint64_t fnv1a(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Folds every file of `folder` whose name ends in `extension` into `h`, in name order: each one's
// name and bytes, with their lengths. False when the folder or a file cannot be read.
bool fold_folder_files(const std::string& folder, std::string_view extension, std::uint64_t& h);

}  // namespace platform::core
