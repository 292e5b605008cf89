// The desktop's preference file: POSIX file calls, because the atomic replace needs fsync and
// rename, the last good generation a hard link, the lock flock, and keeping a damaged file aside
// must never overwrite an earlier one.
#include "platform/storage/file_backend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace platform::storage {
namespace {

std::string errno_text(int err) { return std::string(std::strerror(err)); }

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result: a delayed write error can surface only here.
  int close_now() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool path_exists(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

FileBackend::FileBackend(std::filesystem::path directory, const std::string& file_name)
    : directory_(std::move(directory)),
      file_(directory_ / file_name),
      temp_(directory_ / (file_name + ".tmp")),
      previous_(directory_ / (file_name + ".prev")),
      previous_temp_(directory_ / (file_name + ".prev.tmp")),
      copy_(directory_ / (file_name + ".copy")),
      copy_temp_(directory_ / (file_name + ".copy.tmp")) {}

FileBackend::~FileBackend() { unlock(); }

void FileBackend::set_interruption(std::function<bool(WriteStep)> interrupt) { interrupt_ = std::move(interrupt); }

bool FileBackend::interrupted(WriteStep step) const { return interrupt_ && interrupt_(step); }

std::string FileBackend::describe() const { return file_.string(); }

PrepareResult FileBackend::prepare() {
  // A file size limit (ulimit -f) would otherwise kill the game at the write that passes it; with
  // the signal ignored that write fails with EFBIG and is reported like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  PrepareResult result;
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  if (ec || !std::filesystem::is_directory(directory_)) {
    result.ok = false;
    result.note = "cannot create the data directory " + directory_.string() + ": " +
                  (ec ? ec.message() : std::string("a file of that name is in the way"));
    return result;
  }
  // A temporary file left behind is a save that never reached its rename: the saved file still
  // holds the state before it, and the half-written copy is of no use.
  if (path_exists(temp_)) {
    if (::unlink(temp_.c_str()) == 0) {
      result.note = "removed " + temp_.string() + ", a save that an earlier run did not finish; " + file_.string() +
                    " stays in force";
    } else {
      result.note = "cannot remove the unfinished save " + temp_.string() + ": " + errno_text(errno);
    }
  }
  ::unlink(previous_temp_.c_str());
  ::unlink(copy_temp_.c_str());
  if (const auto target = save_target(); target != file_) ::unlink((target.string() + ".tmp").c_str());
  return result;
}

LoadResult FileBackend::load() { return read_file(file_); }

LoadResult FileBackend::load_copy() {
  LoadResult result = read_file(copy_);
  if (result.status == LoadResult::Status::refused) return LoadResult{};
  return result;
}

SaveResult FileBackend::save_copy(std::string_view text) {
  SaveResult result;
  result.error = write_replacing(text, copy_temp_, copy_);
  result.ok = result.error.empty();
  return result;
}

std::filesystem::path FileBackend::save_target() const {
  std::filesystem::path at = file_;
  // A chain of links is followed a few steps; a loop, or a link whose folder is gone, is
  // replaced by a plain file as before.
  for (int step = 0; step < 8; ++step) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      // A link to a file that is not there yet: made there, if its folder is.
      std::error_code ec;
      return at != file_ && std::filesystem::is_directory(at.parent_path(), ec) ? at : file_;
    }
    if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode) ? at : file_;
    std::error_code ec;
    std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) return file_;
    if (next.is_relative()) next = at.parent_path() / next;
    at = next;
  }
  return file_;
}

std::string FileBackend::write_replacing(std::string_view text, const std::filesystem::path& temp,
                                         const std::filesystem::path& target) const {
  ::unlink(temp.c_str());
  int fd_raw = -1;
  do {
    fd_raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd_raw < 0 && errno == EINTR);
  if (fd_raw < 0) return "cannot create " + temp.string() + ": " + errno_text(errno);
  Fd fd(fd_raw);
  std::string error;
  if (!write_all(fd.get(), text.data(), text.size())) {
    error = "cannot write " + temp.string() + ": " + errno_text(errno);
  } else if (::fsync(fd.get()) != 0) {
    error = "cannot flush " + temp.string() + ": " + errno_text(errno);
  } else if (fd.close_now() != 0) {
    error = "cannot close " + temp.string() + ": " + errno_text(errno);
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = "cannot rename " + temp.string() + " to " + target.string() + ": " + errno_text(errno);
  }
  if (!error.empty()) ::unlink(temp.c_str());
  return error;
}

LoadResult FileBackend::load_previous() {
  LoadResult result = read_file(previous_);
  // A previous generation that is no file of ours is simply not there.
  if (result.status == LoadResult::Status::refused) return LoadResult{};
  return result;
}

LoadResult FileBackend::read_file(const std::filesystem::path& path) const {
  LoadResult result;
  int fd_raw = -1;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, before the first
  // frame, for ever. Regular files ignore it.
  do {
    fd_raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd_raw < 0 && errno == EINTR);
  if (fd_raw < 0) {
    if (errno == ENOENT) return result;  // missing
    result.status = LoadResult::Status::unreadable;
    result.error = errno_text(errno);
    return result;
  }
  Fd fd(fd_raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    result.status = LoadResult::Status::unreadable;
    result.error = errno_text(errno);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.status = LoadResult::Status::refused;
    result.error = std::string(S_ISFIFO(st.st_mode)                         ? "a FIFO"
                               : S_ISDIR(st.st_mode)                        ? "a directory"
                               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                               : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                            : "not a regular file") +
                   " stands where the preference file belongs";
    return result;
  }
  if (static_cast<std::size_t>(st.st_size) > k_max_file_bytes) {
    result.status = LoadResult::Status::unreadable;
    result.error = "too large to be a preference file (" + std::to_string(st.st_size) + " bytes)";
    return result;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.status = LoadResult::Status::unreadable;
      result.error = errno_text(errno);
      result.text.clear();
      return result;
    }
    if (n == 0) break;
    result.text.append(buffer, static_cast<std::size_t>(n));
    // The file may grow while we read it; the size check above is not enough on its own.
    if (result.text.size() > k_max_file_bytes) {
      result.status = LoadResult::Status::unreadable;
      result.error = "too large to be a preference file";
      result.text.clear();
      return result;
    }
  }
  result.status = LoadResult::Status::ok;
  return result;
}

SaveResult FileBackend::save(std::string_view text) {
  SaveResult result;
  const auto fail = [&](std::string what) {
    result.ok = false;
    result.error = std::move(what);
    return result;
  };
  const auto interruption = [&](const char* step) {
    return fail(std::string("save interrupted before ") + step + " (simulated)");
  };

  // Through a link, the new file is made beside its target, so the rename stays on one file
  // system and the link keeps pointing at the saved text.
  const std::filesystem::path target = save_target();
  const std::filesystem::path temp = target == file_ ? temp_ : std::filesystem::path(target.string() + ".tmp");

  if (interrupted(WriteStep::create_temp)) return interruption("creating the temporary file");
  int fd_raw = -1;
  // Whatever is in the way (a leftover, or a FIFO someone put there) goes first, and O_EXCL makes
  // the new file ours alone.
  ::unlink(temp.c_str());
  do {
    fd_raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd_raw < 0 && errno == EINTR);
  if (fd_raw < 0) return fail("cannot create " + temp.string() + ": " + errno_text(errno));
  Fd fd(fd_raw);

  // A real failure removes the temporary file again; an interruption leaves it, as a crash would.
  const auto discard = [&](std::string what) {
    ::unlink(temp.c_str());
    return fail(std::move(what));
  };

  if (interrupted(WriteStep::write_temp)) {
    write_all(fd.get(), text.data(), text.size() / 2);
    return interruption("finishing the temporary file");
  }
  if (!write_all(fd.get(), text.data(), text.size())) {
    return discard("cannot write " + temp.string() + ": " + errno_text(errno));
  }
  if (interrupted(WriteStep::sync_temp)) return interruption("flushing the temporary file");
  if (::fsync(fd.get()) != 0) return discard("cannot flush " + temp.string() + ": " + errno_text(errno));
  if (fd.close_now() != 0) return discard("cannot close " + temp.string() + ": " + errno_text(errno));

  // The file in force becomes the previous generation: a second name for it (a hard link, so
  // nothing is copied), put in place by rename so that a crash leaves either the old previous
  // generation or the new one. A file system without hard links (or a target on another one)
  // keeps no previous generation; the copy below still holds the text.
  ::unlink(previous_temp_.c_str());
  struct stat current {};
  if (::lstat(target.c_str(), &current) == 0 && S_ISREG(current.st_mode) &&
      ::link(target.c_str(), previous_temp_.c_str()) == 0) {
    if (::rename(previous_temp_.c_str(), previous_.c_str()) != 0) ::unlink(previous_temp_.c_str());
  }

  if (interrupted(WriteStep::rename)) return interruption("renaming the temporary file");
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return discard("cannot rename " + temp.string() + " to " + target.string() + ": " + errno_text(errno));
  }
  // The copy, written only once the text is in place: a crash leaves at least one whole file
  // of the new text or both of the old. A copy that fails is written again at the next turn
  // (it is found not to match); the save itself is done.
  write_replacing(text, copy_temp_, copy_);
  // Make the renames durable. Some file systems cannot sync a directory; the new files are in
  // place either way, so this is not reported as a failed save.
  for (const auto& dir : {directory_, target.parent_path()}) {
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      ::fsync(dir_fd);
      ::close(dir_fd);
    }
    if (target.parent_path() == directory_) break;
  }
  result.ok = true;
  return result;
}

std::string FileBackend::lock() {
  if (lock_fd_ >= 0) return "";
  // The data folder itself is locked, so no lock file can be left behind or be in the way.
  int fd = -1;
  do {
    fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return "cannot open " + directory_.string() + " to lock it: " + errno_text(errno);
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    return "cannot lock " + directory_.string() + ": " + errno_text(err);
  }
  lock_fd_ = fd;
  return "";
}

void FileBackend::unlock() {
  if (lock_fd_ < 0) return;
  ::close(lock_fd_);  // closing the only descriptor releases the lock
  lock_fd_ = -1;
}

SetAsideResult FileBackend::set_aside() {
  SetAsideResult result;
  constexpr int k_max_copies = 10000;
  struct stat st {};
  const bool linked = ::lstat(file_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  for (int n = 1; n <= k_max_copies; ++n) {
    std::filesystem::path target = file_;
    target += ".damaged-" + std::to_string(n);
    if (path_exists(target)) continue;
    if (linked) {
      // The link stays (the next save goes through it); what it pointed at is copied aside.
      const LoadResult damaged = read_file(file_);
      int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) {
        result.error = "cannot create " + target.string() + ": " + errno_text(errno);
        return result;
      }
      Fd out(fd);
      if (!write_all(out.get(), damaged.text.data(), damaged.text.size()) || out.close_now() != 0) {
        result.error = "cannot write " + target.string() + ": " + errno_text(errno);
        return result;
      }
      result.ok = true;
      result.name = target.string();
      return result;
    }
    // link() fails when the target exists, so even a copy made since the check above survives;
    // rename() would replace it. Directories and some file systems refuse hard links: then a
    // rename to the name just found free is the best there is.
    if (::link(file_.c_str(), target.c_str()) == 0) {
      if (::unlink(file_.c_str()) != 0) {
        const int err = errno;
        ::unlink(target.c_str());
        result.error = "cannot remove " + file_.string() + ": " + errno_text(err);
        return result;
      }
    } else if (errno == EEXIST) {
      continue;
    } else if (::rename(file_.c_str(), target.c_str()) != 0) {
      result.error = "cannot rename " + file_.string() + " to " + target.string() + ": " + errno_text(errno);
      return result;
    }
    result.ok = true;
    result.name = target.string();
    return result;
  }
  result.error = "too many damaged copies beside " + file_.string();
  return result;
}

}  // namespace platform::storage
