// Sharing from the page and links in its address, over the browser's APIs.
#include "host/web/web_share.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace platform::app::web {
namespace {

// clang-format off
EM_JS(char*, share_address_fragment, (), {
  var text = location.hash || "";
  var bytes = lengthBytesUTF8(text);
  var out = _malloc(bytes + 1);
  stringToUTF8(text, out, bytes + 1);
  return out;
});

EM_JS(char*, share_page_link, (const char* fragment), {
  var text = location.origin + location.pathname + location.search + UTF8ToString(fragment);
  var bytes = lengthBytesUTF8(text);
  var out = _malloc(bytes + 1);
  stringToUTF8(text, out, bytes + 1);
  return out;
});

EM_JS(void, share_forget_link, (), {
  try {
    history.replaceState(history.state, "", location.pathname + location.search);
  } catch (e) {}
});

// The notices wait in Module.tapdriftShareNotices until share_take_notice; the last one is also
// kept in Module.tapdriftShareNotice for whoever watches the page.
EM_JS(void, share_start, (const char* link_text), {
  var link = UTF8ToString(link_text);
  var q = Module['tapdriftShareNotices'] || (Module['tapdriftShareNotices'] = []);
  function say(text) {
    Module['tapdriftShareNotice'] = text;
    q.push(text);
  }
  // Without the clipboard API (a page served over plain http), the old way: a selected text area.
  function copyByHand() {
    var area = document.createElement('textarea');
    area.value = link;
    area.setAttribute('readonly', "");
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    var done = false;
    try { done = document.execCommand('copy'); } catch (e) {}
    document.body.removeChild(area);
    say(done ? 'Link copied' : 'The link could not be copied');
  }
  function copy() {
    var clip = navigator['clipboard'];
    if (!clip || !clip['writeText']) return copyByHand();
    clip['writeText'](link).then(function() { say('Link copied'); }, copyByHand);
  }
  if (typeof navigator['share'] === 'function') {
    navigator['share']({'title': 'Tapdrift', 'text': 'Watch my run', 'url': link}).then(function() {
      Module['tapdriftShareNotice'] = 'shared';
    }, function(e) {
      // The player closed the sheet: nothing to say. Anything else (no gesture, a link the
      // browser will not share): the clipboard instead.
      if (e && e.name === 'AbortError') return;
      copy();
    });
  } else {
    copy();
  }
});

EM_JS(char*, share_take_notice, (), {
  var q = Module['tapdriftShareNotices'];
  if (!q || q.length === 0) return 0;
  var text = q.shift();
  var bytes = lengthBytesUTF8(text);
  var out = _malloc(bytes + 1);
  stringToUTF8(text, out, bytes + 1);
  return out;
});

// The run's answer waits in Module.tapdriftFetchedRun. Like the leaderboard's own requests: no
// cookies, no redirect followed, and no answer within 8 s counts as none.
EM_JS(void, run_fetch_start, (const char* url_text), {
  var init = {'method': 'GET', 'mode': 'cors', 'credentials': 'omit', 'cache': 'no-store', 'redirect': 'error'};
  if (typeof AbortController === 'function') {
    var abort = new AbortController();
    init['signal'] = abort.signal;
    setTimeout(function() { abort.abort(); }, 8000);
  }
  fetch(UTF8ToString(url_text), init)
    .then(function(r) {
      return r.arrayBuffer().then(function(b) { Module['tapdriftFetchedRun'] = {'status': r.status, 'body': new Uint8Array(b)}; });
    })
    .catch(function() { Module['tapdriftFetchedRun'] = {'status': 0, 'body': new Uint8Array(0)}; });
});

// [status, length] (two 32-bit integers) followed by the body, or null before the answer came.
EM_JS(std::int32_t*, run_fetch_take, (), {
  var a = Module['tapdriftFetchedRun'];
  if (!a) return 0;
  Module['tapdriftFetchedRun'] = null;
  var p = _malloc(8 + a['body'].length);
  HEAP32[p >> 2] = a['status'];
  HEAP32[(p >> 2) + 1] = a['body'].length;
  HEAPU8.set(a['body'], p + 8);
  return p;
});
// clang-format on

std::string take(char* text) {
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

}  // namespace

AddressLink link_in_address() {
  const std::string hash = take(share_address_fragment());
  for (auto [mark, kind] : {std::pair{std::string_view("#replay="), AddressLink::Kind::replay},
                            std::pair{std::string_view("#run="), AddressLink::Kind::run}}) {
    if (hash.compare(0, mark.size(), mark) == 0) return {kind, hash.substr(mark.size())};
  }
  return {};
}

std::optional<std::int64_t> parse_run_id(const std::string& text) {
  if (text.empty() || text.size() > 18 || text[0] == '0') return std::nullopt;
  std::int64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return id;
}

std::string page_link(const std::string& fragment) { return take(share_page_link(fragment.c_str())); }

void forget_address_link() { share_forget_link(); }

void share_link(const std::string& link) { share_start(link.c_str()); }

std::string take_share_notice() { return take(share_take_notice()); }

void fetch_run(const std::string& server_url, std::int64_t id) {
  run_fetch_start((server_url + "/api/v1/runs/" + std::to_string(id)).c_str());
}

std::optional<FetchedRun> take_fetched_run() {
  std::int32_t* answer = run_fetch_take();
  if (!answer) return std::nullopt;
  FetchedRun run;
  run.status = answer[0];
  run.bytes.assign(reinterpret_cast<const char*>(answer + 2), static_cast<std::size_t>(answer[1]));
  std::free(answer);
  return run;
}

}  // namespace platform::app::web
