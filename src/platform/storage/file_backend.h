// The desktop's preference file: one text file in the data directory, replaced atomically on
// every save (write a temporary file beside it, flush it to the disk, rename it over the old one,
// flush the directory). The file it replaces stays beside it as prefs.txt.prev, the last good
// generation, and the same text is then written again, the same way, as prefs.txt.copy: any one
// of the files may be damaged, cut short or removed without a value being lost. A prefs.txt that
// is a symbolic link (into a synced folder, say) is saved through it: the new file is made beside
// the link's target and renamed over it, and the link stays. Copies of the game on one folder
// take turns by an flock on the folder.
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
  bool keeps_copy() const override { return true; }
  LoadResult load_copy() override;
  SaveResult save_copy(std::string_view text) override;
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
  const std::filesystem::path& copy_path() const { return copy_; }

  // Files larger than this are not preference files of ours; they are treated as unreadable.
  static constexpr std::size_t k_max_file_bytes = 1 << 20;

 private:
  bool interrupted(WriteStep step) const;
  LoadResult read_file(const std::filesystem::path& path) const;
  // Where a save puts the text: prefs.txt, or the file its link names when that can be made.
  std::filesystem::path save_target() const;
  // Writes `text` to `temp`, flushes it and renames it to `target`; "" or what failed.
  std::string write_replacing(std::string_view text, const std::filesystem::path& temp,
                              const std::filesystem::path& target) const;

  std::filesystem::path directory_;
  std::filesystem::path file_;
  std::filesystem::path temp_;
  std::filesystem::path previous_;
  std::filesystem::path previous_temp_;
  std::filesystem::path copy_;
  std::filesystem::path copy_temp_;
  int lock_fd_ = -1;
  std::function<bool(WriteStep)> interrupt_;
};

}  // namespace platform::storage
