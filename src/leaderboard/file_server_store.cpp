// The window's keys and consents, a pair of files per server.
#include "leaderboard/file_server_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "leaderboard/server_origin.h"

namespace leaderboard {
namespace {

// The file's first line, without the line's end.
std::optional<std::string> first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  // A missing or empty file gives nothing, while a file whose first line is blank gives an empty
  // string.
  if (!std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

std::filesystem::path FileServerStore::file(const std::string& origin, const char* suffix) const {
  return folder_ / (file_name_of(origin) + suffix);
}

std::optional<std::string> FileServerStore::key(const std::string& origin) {
  auto key = first_line(file(origin, ".key"));
  // Content that cannot be a key counts as no key, so the client never sends it.
  if (key && !plausible_key(*key)) return std::nullopt;
  return key;
}

void FileServerStore::save_key(const std::string& origin, const std::string& key) {
  if (plausible_key(key)) write(file(origin, ".key"), key + "\n", true);
}

// Without a file the optional is empty and differs from "1", so a server has no consent until one
// is saved.
bool FileServerStore::consent(const std::string& origin) { return first_line(file(origin, ".consent")) == "1"; }

void FileServerStore::save_consent(const std::string& origin, bool on) {
  write(file(origin, ".consent"), on ? "1\n" : "0\n", false);
}

std::string FileServerStore::sent_runs(const std::string& origin) {
  // A file that cannot be opened yields an empty text, the same as nothing sent yet.
  std::ifstream in(file(origin, ".sent"));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void FileServerStore::save_sent_runs(const std::string& origin, const std::string& text) {
  write(file(origin, ".sent"), text, false);
}

bool FileServerStore::write(const std::filesystem::path& path, const std::string& text, bool durable) const {
  std::error_code ec;
  // Errors from these two folder steps are not checked here: if the folder is unusable, the open
  // below fails and ends the call.
  std::filesystem::create_directories(folder_, ec);
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
  // Made readable by the player alone before anything is in it.
  const std::string temp = path.string() + ".tmp";
  // The temporary file sits beside its target, so the rename stays within one file system. O_TRUNC
  // discards what an interrupted write may have left.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure, and the fsync comes before the rename so that the final
  // name does not point at a key still unflushed.
  const bool written =
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && (!durable || ::fsync(fd) == 0);
  ::close(fd);
  if (written) std::filesystem::rename(temp, path, ec);
  // A successful rename clears `ec`, so an earlier folder error does not count. On failure the
  // previous file keeps its content.
  if (!written || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace leaderboard
