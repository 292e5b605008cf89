// The page's leaderboard link: fetch for the transport, localStorage for the key.
#include "platform/app/web/web_leaderboard.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "leaderboard/client_board.h"
#include "leaderboard/leaderboard_client.h"
#include "platform/sim/headless_host.h"

namespace platform::app::web {
namespace {

// clang-format off
// The server named in the address, without a trailing slash; "" when none is (or it is not
// http:// or https://). The caller frees the text.
EM_JS(char*, board_address, (), {
  var url = new URLSearchParams(location.search).get('leaderboard') || "";
  try {
    var u = new URL(url);
    url = u.protocol === 'http:' || u.protocol === 'https:' ? u.origin + u.pathname : "";
  } catch (e) {
    url = "";
  }
  while (url.length > 0 && url.charAt(url.length - 1) === '/') url = url.slice(0, -1);
  var size = lengthBytesUTF8(url) + 1, text = _malloc(size);
  stringToUTF8(url, text, size);
  return text;
});

// Starts one request; its answer waits in Module.tapdriftBoardAnswers until board_take_answer.
// No answer within 8 s counts as none (status 0), like no network.
EM_JS(void, board_fetch, (int id, const char* url, const char* method, const char* body, int body_length,
                          const char* key), {
  var q = Module.tapdriftBoardAnswers || (Module.tapdriftBoardAnswers = []);
  var init = {method: UTF8ToString(method), headers: {}, mode: 'cors', credentials: 'omit', cache: 'no-store'};
  if (body_length > 0) {
    init.body = HEAPU8.slice(body, body + body_length);
    init.headers['Content-Type'] = 'application/octet-stream';
  }
  var k = UTF8ToString(key);
  if (k) init.headers['Authorization'] = 'Bearer ' + k;
  var abort = typeof AbortController === 'function' ? new AbortController() : null;
  if (abort) {
    init.signal = abort.signal;
    setTimeout(function() { abort.abort(); }, 8000);
  }
  fetch(UTF8ToString(url), init)
    .then(function(r) {
      return r.arrayBuffer().then(function(b) { q.push({id: id, status: r.status, body: new Uint8Array(b)}); });
    })
    .catch(function() { q.push({id: id, status: 0, body: new Uint8Array(0)}); });
});

// The next answer that came in as [id, status, length] (three 32-bit integers) followed by the
// body, or null when none has; the caller frees it.
EM_JS(std::int32_t*, board_take_answer, (), {
  var q = Module.tapdriftBoardAnswers;
  if (!q || q.length === 0) return 0;
  var a = q.shift();
  var p = _malloc(12 + a.body.length);
  HEAP32[p >> 2] = a.id;
  HEAP32[(p >> 2) + 1] = a.status;
  HEAP32[(p >> 2) + 2] = a.body.length;
  HEAPU8.set(a.body, p + 12);
  return p;
});

EM_JS(char*, board_load_key, (), {
  var k = null;
  try { k = window.localStorage.getItem('tapdrift.leaderboard_key'); } catch (e) {}
  if (!k) return 0;
  var size = lengthBytesUTF8(k) + 1, text = _malloc(size);
  stringToUTF8(k, text, size);
  return text;
});

EM_JS(void, board_save_key, (const char* key), {
  try { window.localStorage.setItem('tapdrift.leaderboard_key', UTF8ToString(key)); } catch (e) {}
});

// A picked run: the page opens again showing it, as a replay in its address does.
EM_JS(void, board_show_replay, (const char* link_text), {
  location.hash = 'replay=' + UTF8ToString(link_text);
  location.reload();
});
// clang-format on

std::string take_text(char* text) {
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

class FetchTransport final : public leaderboard::Transport {
 public:
  explicit FetchTransport(std::string base_url) : base_url_(std::move(base_url)) {}

  void send(leaderboard::HttpRequest request, std::function<void(const leaderboard::HttpResponse&)> done) override {
    const int id = next_id_++;
    waiting_[id] = std::move(done);
    const std::string url = base_url_ + request.path;
    board_fetch(id, url.c_str(), request.method.c_str(), request.body.data(), static_cast<int>(request.body.size()),
                request.key.c_str());
  }

  void poll() override {
    while (std::int32_t* answer = board_take_answer()) {
      const int id = answer[0];
      leaderboard::HttpResponse r;
      r.status = answer[1];
      r.body.assign(reinterpret_cast<const char*>(answer + 3), static_cast<std::size_t>(answer[2]));
      std::free(answer);
      auto it = waiting_.find(id);
      if (it == waiting_.end()) continue;
      auto done = std::move(it->second);
      waiting_.erase(it);
      done(r);
    }
  }

 private:
  std::string base_url_;
  int next_id_ = 1;
  std::map<int, std::function<void(const leaderboard::HttpResponse&)>> waiting_;
};

class LocalStorageKeyStore final : public leaderboard::KeyStore {
 public:
  std::optional<std::string> load() override {
    std::string key = take_text(board_load_key());
    if (key.empty()) return std::nullopt;
    return key;
  }
  void save(const std::string& key) override { board_save_key(key.c_str()); }
};

class FetchLeaderboard final : public WebLeaderboard {
 public:
  FetchLeaderboard(std::string url, ReplayShelf& shelf, ReplayShelf::Area& area)
      : shelf_(shelf),
        area_(area),
        transport_(std::move(url)),
        client_(transport_, keys_),
        board_(client_, [](std::string replay) {
          const ReplayHooks& hooks = replay_hooks();
          if (hooks.to_link_text) board_show_replay(hooks.to_link_text(replay).c_str());
        }) {}

  void offer(const RecordedRun& run) override {
    if (run.finished) client_.offer_finished_run(run.level, run.score, run.bytes);
  }
  void frame(sim::HeadlessHost& host) override {
    const bool opted_in = host.store().get_int(core::k_leaderboard_opt_in, 0) == 1;
    client_.set_opted_in(opted_in);
    // The best runs kept from before the player agreed (or from an earlier visit) go too, once;
    // the client sends only what beats what it has sent, and the server keeps each replay once.
    if (opted_in && !offered_kept_) offer_kept();
    offered_kept_ = opted_in;
    client_.poll();
    board_.sync();
  }
  core::BoardService* board() override { return &board_; }

 private:
  void offer_kept() {
    for (const ReplayShelf::Entry& e : shelf_.entries()) {
      if (!e.finished || e.name.rfind("best-", 0) != 0) continue;
      if (auto bytes = area_.read(e.name)) client_.offer_finished_run(e.level, e.score, std::move(*bytes));
    }
  }

  ReplayShelf& shelf_;
  ReplayShelf::Area& area_;
  bool offered_kept_ = false;
  FetchTransport transport_;
  LocalStorageKeyStore keys_;
  leaderboard::Client client_;
  leaderboard::ClientBoard board_;
};

}  // namespace

std::unique_ptr<WebLeaderboard> open_web_leaderboard(ReplayShelf& shelf, ReplayShelf::Area& area) {
  std::string url = take_text(board_address());
  if (url.empty()) return nullptr;
  return std::make_unique<FetchLeaderboard>(std::move(url), shelf, area);
}

}  // namespace platform::app::web
