// The desktop's preference file: one text file in the data directory, replaced atomically on
// every save (write a temporary file beside it, flush it to the disk, rename it over the old one,
// flush the directory). The file it replaces stays beside it as prefs.txt.prev, the last good
// generation. Copies of the game on one folder take turns by an flock on the folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/storage/storage_backend.h"

namespace platform::storage {

inline constexpr const char* k_prefs_file_name = "prefs.txt";

// The steps of one save, in order, for FileBackend::set_interruption.
enum class WriteStep {
  create_temp,  // create (truncate) the temporary file
  write_temp,   // write the text into it; interrupted halfway, half of it is there
  sync_temp,    // flush it to the disk
  rename,       // rename it over the saved file
};

class FileBackend final : public Backend {
 public:
  // `directory` need not exist yet; prepare() creates it.
  explicit FileBackend(std::filesystem::path directory, const std::string& file_name = k_prefs_file_name);
  ~FileBackend() override;
  FileBackend(const FileBackend&) = delete;
  FileBackend& operator=(const FileBackend&) = delete;

  PrepareResult prepare() override;
  LoadResult load() override;
  LoadResult load_previous() override;
  SaveResult save(std::string_view text) override;
  std::string lock() override;
  void unlock() override;
  SetAsideResult set_aside() override;
  std::string describe() const override;

  // For tests: before each step of a save, `interrupt(step)` is asked; true acts as if the
  // process died right there: that step (for write_temp, its second half) and all later ones
  // are skipped and nothing is cleaned up, and save() reports the interruption.
  void set_interruption(std::function<bool(WriteStep)> interrupt);

  const std::filesystem::path& file_path() const { return file_; }
  const std::filesystem::path& temp_path() const { return temp_; }
  const std::filesystem::path& previous_path() const { return previous_; }

  // Files larger than this are not preference files of ours; they are treated as unreadable.
  static constexpr std::size_t k_max_file_bytes = 1 << 20;

 private:
  bool interrupted(WriteStep step) const;
  LoadResult read_file(const std::filesystem::path& path) const;

  std::filesystem::path directory_;
  std::filesystem::path file_;
  std::filesystem::path temp_;
  std::filesystem::path previous_;
  std::filesystem::path previous_temp_;
  int lock_fd_ = -1;
  std::function<bool(WriteStep)> interrupt_;
};

}  // namespace platform::storage
