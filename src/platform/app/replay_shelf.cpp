// Keeping the last and best replays within a size.
#include "platform/app/replay_shelf.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace platform::app {
namespace {

// A finish outranks any score, so a finished run with 100 beats an unfinished one with 900. On a
// full tie the kept run stays.
bool better(const RecordedRun& run, const ReplayShelf::Entry& kept) {
  if (run.finished != kept.finished) return run.finished;
  return run.score > kept.score;
}

}  // namespace

ReplayShelf::ReplayShelf(Area& area, std::size_t max_bytes) : area_(area), max_bytes_(max_bytes) {}

std::vector<ReplayShelf::Entry> ReplayShelf::entries() {
  std::vector<Entry> index;
  const auto text = area_.read("index");
  if (!text) return index;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Entry e;
    // Read as a number so that a value other than 0 or 1 marks the line as damaged. Names with a
    // slash, backslash or dot are refused because FolderArea builds file paths from them.
    int finished = 0;
    // A damaged line is dropped: the replay it named is only forgotten, never misread.
    if (words >> e.name >> e.level >> e.score >> finished >> e.bytes && (finished == 0 || finished == 1) &&
        e.name.find_first_of("/\\.") == std::string::npos) {
      e.finished = finished == 1;
      index.push_back(e);
    }
  }
  return index;
}

void ReplayShelf::save_index(const std::vector<Entry>& index) {
  std::ostringstream out;
  for (const Entry& e : index)
    out << e.name << ' ' << e.level << ' ' << e.score << ' ' << (e.finished ? 1 : 0) << ' ' << e.bytes << '\n';
  area_.write("index", out.str());
}

void ReplayShelf::put(std::vector<Entry>& index, Entry e, const std::string& bytes) {
  // The old entry of this name goes first, so its size is not counted against the replay replacing
  // it, and the new one joins at the end as the newest.
  for (auto it = index.begin(); it != index.end(); ++it)
    if (it->name == e.name) {
      index.erase(it);
      break;
    }
  std::size_t total = bytes.size();
  for (const Entry& k : index) total += k.bytes;
  // Oldest first, never the one being written.
  while (total > max_bytes_ && !index.empty()) {
    // With a bound of 100, kept sizes 40, 30, 20 and a new 50, the total of 140 drops to 100 after
    // one removal and the loop stops. The min keeps the unsigned total from wrapping below zero.
    total -= std::min(total, index.front().bytes);
    area_.remove(index.front().name);
    index.erase(index.begin());
  }
  // An entry joins the index only once its bytes are written, so a failed write is not listed.
  if (bytes.size() > max_bytes_ || !area_.write(e.name, bytes)) return;
  index.push_back(std::move(e));
}

void ReplayShelf::keep(const RecordedRun& run) {
  std::vector<Entry> index = entries();
  const Entry base{.level = run.level, .score = run.score, .finished = run.finished, .bytes = run.bytes.size()};
  Entry last = base;
  last.name = "last";
  put(index, last, run.bytes);
  const std::string best_name = "best-" + std::to_string(run.level);
  bool beats = true;
  // Searched after "last" was put: if that pushed out this level's best, nothing matches and this
  // run takes its place.
  for (const Entry& e : index)
    if (e.name == best_name) beats = better(run, e);
  if (beats) {
    Entry best = base;
    best.name = best_name;
    // The same bytes are stored again under the level's name and count twice towards the bound.
    put(index, best, run.bytes);
  }
  save_index(index);
}

std::filesystem::path FolderArea::path_of(const std::string& name) const {
  return folder_ / (name == "index" ? std::string("index.txt") : name + ".tdr");
}

std::optional<std::string> FolderArea::read(const std::string& name) {
  std::ifstream in(path_of(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FolderArea::write(const std::string& name, const std::string& bytes) {
  std::error_code ec;
  // A failure here is not checked: without the folder the temporary file cannot be opened, and the
  // stream test below returns false.
  std::filesystem::create_directories(folder_, ec);
  const auto target = path_of(name);
  auto temp = target;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Buffered bytes may fail only when they reach the file, so the stream is flushed before it is
    // tested. The block then closes it ahead of the rename, which puts the whole file in place of
    // the old one.
    out.flush();
    if (!out) return false;
  }
  std::filesystem::rename(temp, target, ec);
  return !ec;
}

void FolderArea::remove(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(path_of(name), ec);
}

}  // namespace platform::app
