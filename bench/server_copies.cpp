// Copies of runs against `tapdrift serve` on loopback (a fresh SQLite database in a temporary
// folder): one player submits a genuine run, then another player submits it again re-encoded in
// each way that does not change the run (the text form, the rewarded ad's seconds, a preference
// the game never reads, a frame run split in two, a number written at another length), each with
// its checksum mended; then a third player submits the golden replays of tests/replays, which are
// public, and the board is read for what they earned.
//
//   bench_server_copies [--tapdrift PATH]   (another build of the game, an older commit's, to compare)
//
// Prints NAME=VALUE lines: copy=WHAT STATUS for each copy, copies_accepted, copies_refused_409,
// golden_submitted (answered 2xx), golden_points_ranked (the golden player's total on the overall
// board). Loopback only, always.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "replay/replay.h"
#include "server_processes.h"

extern char** environ;

namespace {

using bench_server::slurp;
using bench_server::spawn;

using nlohmann::json;

std::string with_crc(std::string content) {
  const std::uint32_t crc = replay::crc32(content);
  for (int i = 0; i < 4; ++i) content.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
  return content;
}

// The binary form with the seed's varint one byte longer than it need be.
std::string seed_written_longer(const replay::Replay& r) {
  std::string bytes = replay::encode_binary(r);
  std::string seed;
  for (std::uint64_t v = r.seed; v >= 0x80; v >>= 7) seed.push_back(static_cast<char>((v & 0x7f) | 0x80));
  seed.push_back(static_cast<char>(r.seed >> (7 * seed.size())));
  const std::size_t at = bytes.find(seed, 6);
  if (at == std::string::npos) return bytes;
  bytes[at + seed.size() - 1] = static_cast<char>(bytes[at + seed.size() - 1] | 0x80);
  bytes.insert(at + seed.size(), 1, '\0');
  bytes.resize(bytes.size() - 4);
  return with_crc(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = TAPDRIFT_EXE;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--tapdrift") {
      exe = argv[i + 1];
    } else {
      std::fprintf(stderr, "bench_server_copies: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  char pattern[] = "/tmp/tapdrift_copies_XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::filesystem::path dir = pattern;

  // A genuine run: a fresh install's first level, lost into the first obstacle.
  std::ofstream(dir / "run.sim") << "record " << (dir / "run.tdrp").string()
                                 << "\nlaunch\nseconds 1.5\npress Menu_Ui.StartGame\n"
                                 << "until Player.enabled == false within 3000\nseconds 0.5\n";
  int status = 0;
  waitpid(spawn({exe, "sim", "--seed", "7", "--data-dir", (dir / "sim_data").string(), (dir / "run.sim").string()},
                "/dev/null", "/dev/null"),
          &status, 0);
  const std::string genuine = slurp(dir / "run.tdrp");
  replay::ParseResult parsed = replay::parse_replay(genuine);
  if (parsed.error != replay::ParseError::none) {
    std::fprintf(stderr, "bench_server_copies: no replay was recorded\n");
    return 2;
  }
  const replay::Replay& run = parsed.replay;
  auto changed = [&](auto&& change) {
    replay::Replay r = run;
    change(r);
    return replay::encode_binary(r);
  };
  const std::vector<std::pair<std::string, std::string>> copies = {
      {"text_form", replay::encode_text(run)},
      {"rewarded_ad_seconds", changed([](replay::Replay& r) { r.ads.rewarded_seconds += 1; })},
      {"unused_preference", changed([](replay::Replay& r) { r.prefs.emplace_back("zz_unused", 3); })},
      {"frame_run_split", changed([](replay::Replay& r) {
         if (r.frames.front().count < 2) return;
         r.frames.front().count -= 1;
         r.frames.insert(r.frames.begin() + 1, {.dt = r.frames.front().dt, .count = 1});
       })},
      {"number_at_another_length", seed_written_longer(run)},
  };

  const pid_t server = spawn({exe, "serve", "--listen", "127.0.0.1:0", "--data-dir", (dir / "data").string()},
                             (dir / "serve.out").string(), (dir / "serve.log").string());
  int port = 0;
  for (int i = 0; i < 200 && port == 0; ++i) {
    const std::string out = slurp(dir / "serve.out");
    const auto at = out.find("127.0.0.1:");
    if (at != std::string::npos && out.find('\n', at) != std::string::npos)
      port = std::stoi(out.substr(at + 10));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (port == 0) {
    std::fprintf(stderr, "bench_server_copies: the server did not start: %s\n", slurp(dir / "serve.log").c_str());
    kill(server, SIGTERM);
    return 2;
  }
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(60, 0);
  auto new_player = [&](const char* name) -> httplib::Headers {
    auto r = http.Post("/api/v1/players", json{{"name", name}}.dump(), "application/json");
    if (!r || r->status != 201) return {};
    return {{"Authorization", "Bearer " + json::parse(r->body)["key"].get<std::string>()}};
  };
  const auto ann = new_player("Ann"), bob = new_player("Bob"), golden_player = new_player("Golden");
  auto submit = [&](const httplib::Headers& who, const std::string& bytes) {
    auto r = http.Post("/api/v1/runs", who, bytes, "application/octet-stream");
    return r ? r->status : 0;
  };
  int code = 0;
  if (submit(ann, genuine) != 201) {
    std::fprintf(stderr, "bench_server_copies: the genuine run was not stored\n");
    code = 1;
  }
  int accepted = 0, refused = 0;
  for (const auto& [what, bytes] : copies) {
    const int s = submit(bob, bytes);
    std::printf("copy=%s %d\n", what.c_str(), s);
    accepted += s / 100 == 2;
    refused += s == 409;
  }
  int golden_submitted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TAPDRIFT_SOURCE_DIR) + "/tests/replays"))
    if (entry.path().extension() == ".tdr") golden_submitted += submit(golden_player, slurp(entry.path())) / 100 == 2;
  long golden_points = 0;
  httplib::Client board("127.0.0.1", port);
  auto top = board.Get("/api/v1/top?limit=50");
  if (!top) std::fprintf(stderr, "bench_server_copies: no board: %s\n", httplib::to_string(top.error()).c_str());
  if (top && top->status == 200) {
    const json players = json::parse(top->body)["players"];
    for (const json& p : players)
      if (p["player"]["name"] == "Golden") golden_points = p["total"].get<long>();
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::printf("copies_accepted=%d\ncopies_refused_409=%d\ngolden_submitted=%d\ngolden_points_ranked=%ld\n", accepted,
              refused, golden_submitted, golden_points);
  return code;
}
