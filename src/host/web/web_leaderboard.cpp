// The page's leaderboard link: fetch for the transport, localStorage for the keys and consents.
#include "host/web/web_leaderboard.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "leaderboard/client_board.h"
#include "leaderboard/leaderboard_client.h"
#include "leaderboard/server_origin.h"
#include "host/host.h"
#include "host/desktop/replays.h"

namespace platform::app::web {
namespace {

// clang-format off
// The page's server, as one letter and the server's address without a trailing slash: "D" and
// the server the staging step wrote into the page (web/stage.mjs: a URL, or "same-origin" for
// the page's own), else "T" and one named in the page's address (`?leaderboard=URL`, for tests
// and development); "" when there is neither, or what there is is not http:// or https://. The
// caller frees the text.
EM_JS(char*, board_address, (), {
  var meta = document.querySelector('meta[name="tapdrift-leaderboard"]');
  var deployed = meta ? meta.getAttribute('content') || "" : "";
  if (deployed === 'same-origin') deployed = location.origin;
  var url = deployed || new URLSearchParams(location.search).get('leaderboard') || "";
  try {
    var u = new URL(url);
    url = u.protocol === 'http:' || u.protocol === 'https:' ? u.origin + u.pathname : "";
  } catch (e) {
    url = "";
  }
  while (url.length > 0 && url.charAt(url.length - 1) === '/') url = url.slice(0, -1);
  if (url) url = (deployed ? 'D' : 'T') + url;
  var size = lengthBytesUTF8(url) + 1, text = _malloc(size);
  stringToUTF8(url, text, size);
  return text;
});

// Starts one request; its answer waits in Module.tapdriftBoardAnswers until board_take_answer.
// No answer within 8 s counts as none (status 0), like no network. A redirect is refused rather
// than followed, so a request's key goes nowhere but where it was sent.
EM_JS(void, board_fetch, (int id, const char* url, const char* method, const char* body, int body_length,
                          const char* key), {
  var q = Module.tapdriftBoardAnswers || (Module.tapdriftBoardAnswers = []);
  var init = {method: UTF8ToString(method), headers: {}, mode: 'cors', credentials: 'omit', cache: 'no-store',
              redirect: 'error'};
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

// What is kept for one server, under "tapdrift.leaderboard_key@ORIGIN",
// "tapdrift.leaderboard_consent@ORIGIN" and "tapdrift.leaderboard_sent@ORIGIN"; `what` is "key",
// "consent" or "sent". The caller frees the text.
EM_JS(char*, board_load, (const char* what, const char* origin), {
  var v = null;
  try { v = window.localStorage.getItem('tapdrift.leaderboard_' + UTF8ToString(what) + '@' + UTF8ToString(origin)); } catch (e) {}
  if (!v) return 0;
  var size = lengthBytesUTF8(v) + 1, text = _malloc(size);
  stringToUTF8(v, text, size);
  return text;
});

EM_JS(void, board_save, (const char* what, const char* origin, const char* value), {
  try {
    window.localStorage.setItem('tapdrift.leaderboard_' + UTF8ToString(what) + '@' + UTF8ToString(origin), UTF8ToString(value));
  } catch (e) {}
});

// The player's name for the board, typed in the browser's own prompt (it shows the current one);
// nothing when they gave up. The caller frees the text.
EM_JS(char*, board_ask_name, (const char* current), {
  var v = null;
  try {
    v = window.prompt('Your name on the board: 1 to 24 letters, digits, spaces, - _ or .', UTF8ToString(current));
  } catch (e) {}
  if (v === null || v === undefined) return 0;
  var size = lengthBytesUTF8(v) + 1, text = _malloc(size);
  stringToUTF8(v, text, size);
  return text;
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
  FetchTransport(std::string base_url, std::string origin)
      : base_url_(std::move(base_url)), origin_(std::move(origin)) {}

  const std::string& origin() const override { return origin_; }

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
  std::string base_url_, origin_;
  int next_id_ = 1;
  std::map<int, std::function<void(const leaderboard::HttpResponse&)>> waiting_;
};

// The page's keys and consents, one pair per server's origin in localStorage. The single
// "tapdrift.leaderboard_key" of earlier versions names no server (the page then took its server
// from its address, whatever that named), so it stays where it is and is never read: it goes to
// no server on a guess.
class LocalStorageServerStore final : public leaderboard::ServerStore {
 public:
  std::optional<std::string> key(const std::string& origin) override {
    std::string key = take_text(board_load("key", origin.c_str()));
    if (!leaderboard::plausible_key(key)) return std::nullopt;
    return key;
  }
  void save_key(const std::string& origin, const std::string& key) override {
    board_save("key", origin.c_str(), key.c_str());
  }
  bool consent(const std::string& origin) override { return take_text(board_load("consent", origin.c_str())) == "1"; }
  void save_consent(const std::string& origin, bool on) override {
    board_save("consent", origin.c_str(), on ? "1" : "0");
  }
  std::string sent_runs(const std::string& origin) override { return take_text(board_load("sent", origin.c_str())); }
  void save_sent_runs(const std::string& origin, const std::string& text) override {
    board_save("sent", origin.c_str(), text.c_str());
  }
};

// The tickets one server handed out, kept beside its key ("tapdrift.leaderboard_tickets@ORIGIN").
class LocalStorageTicketStore final : public leaderboard::TicketStore {
 public:
  explicit LocalStorageTicketStore(std::string origin) : origin_(std::move(origin)) {}
  std::vector<leaderboard::Ticket> load() override {
    return leaderboard::parse_tickets(take_text(board_load("tickets", origin_.c_str())));
  }
  void save(const std::vector<leaderboard::Ticket>& tickets) override {
    board_save("tickets", origin_.c_str(), leaderboard::format_tickets(tickets).c_str());
  }

 private:
  std::string origin_;
};

class FetchLeaderboard final : public WebLeaderboard {
 public:
  // `testing`: the server was named by the page's address, and nothing is kept for it.
  FetchLeaderboard(std::string url, std::string origin, bool testing, ReplayShelf& shelf, ReplayShelf::Area& area)
      : shelf_(shelf),
        area_(area),
        transport_(std::move(url), std::move(origin)),
        store_(testing ? std::unique_ptr<leaderboard::ServerStore>(new leaderboard::MemoryServerStore())
                       : std::make_unique<LocalStorageServerStore>()),
        tickets_(testing ? std::unique_ptr<leaderboard::TicketStore>(new leaderboard::MemoryTicketStore())
                         : std::make_unique<LocalStorageTicketStore>(transport_.origin())),
        client_(transport_, *store_),
        board_(
            client_,
            [](std::string replay) {
              board_show_replay(replay_link_text(replay).c_str());
            },
            testing) {
    client_.keep_tickets(tickets_.get());
    board_.set_name_asker([](const std::string& current, std::function<void(std::string)> answer) {
      if (char* typed = board_ask_name(current.c_str())) answer(take_text(typed));
    });
  }

  void offer(const RecordedRun& run) override {
    if (run.finished) client_.offer_finished_run(run.level, run.score, run.bytes);
  }
  void frame(host::Host&) override {
    const bool opted_in = client_.opted_in();
    // The best runs kept from before the player agreed (or from an earlier visit) go too, once;
    // the client sends only what beats what it has sent, and the server keeps each replay once.
    if (opted_in && !offered_kept_) offer_kept();
    offered_kept_ = opted_in;
    client_.poll();
    board_.sync();
  }
  core::BoardService* board() override { return &board_; }
  void share(std::string replay, std::function<void(std::optional<std::int64_t>)> then) override {
    client_.share_run(std::move(replay), std::move(then));
  }
  std::optional<std::uint64_t> take_ticket() override {
    return leaderboard::take_ticket(*tickets_, leaderboard::wall_clock_ms());
  }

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
  std::unique_ptr<leaderboard::ServerStore> store_;
  std::unique_ptr<leaderboard::TicketStore> tickets_;
  leaderboard::Client client_;
  leaderboard::ClientBoard board_;
};

}  // namespace

std::string web_leaderboard_url() {
  std::string url = take_text(board_address());
  if (url.empty()) return "";
  url.erase(0, 1);
  return leaderboard::origin_of(url) ? url : "";
}

std::unique_ptr<WebLeaderboard> open_web_leaderboard(ReplayShelf& shelf, ReplayShelf::Area& area) {
  std::string url = take_text(board_address());
  if (url.empty()) return nullptr;
  const bool testing = url[0] == 'T';
  url.erase(0, 1);
  auto origin = leaderboard::origin_of(url);
  if (!origin) return nullptr;
  return std::make_unique<FetchLeaderboard>(std::move(url), std::move(*origin), testing, shelf, area);
}

}  // namespace platform::app::web
