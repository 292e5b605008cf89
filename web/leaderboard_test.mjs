// The leaderboard in the browser: `tapdrift serve` (the native release build) on a free loopback
// port with a fresh data folder, and the page staged to talk to it (web/stage.mjs --leaderboard),
// in headless Chromium. The player opts in with the switch in the settings drawer, beside the
// server's name; the page then submits its best finished run (here a level-1 run the native
// simulator played from a ticket of the page's player, kept in the page's storage as a finished
// run of its own would be), the server recomputes it and
// ranks it with the score it computed, the start screen shows the board with the player's place,
// and a tap on the listed run opens it in the page's replay viewer with the bytes the server
// keeps, and no key in them.
//
// A player's key goes only to the server that issued it: recording servers on loopback show that
// a page opted in to one server and opened with another named in its address sends the other no
// key, whether the page has a server of its own (the address is then ignored) or not (the one in
// the address then gets a new player of its own, kept for that visit only, and only once the
// player says yes to it).
//
//   node --test web/leaderboard_test.mjs     (scripts/web.sh builds everything and runs this)
// TAPDRIFT_NATIVE, TAPDRIFT_WEB_DIR, CHROMIUM: as for the other browser tests; TAPDRIFT_WEB_BUILD:
// the browser build the page is staged from (default: TAPDRIFT_WEB_DIR, or the folder above it
// when that is a staged page).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startRecordingServer } from './recording_server.mjs';
import { leaderboardSetting, stage } from './stage.mjs';
import { serve } from './static_server.mjs';
import { frames, launchBrowser, open as openPage, read, shotDir, startBoard, uiRects, until, within } from './test_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const pageDir = resolve(process.env.TAPDRIFT_WEB_DIR || join(root, 'build', 'web'));
const native = resolve(process.env.TAPDRIFT_NATIVE || join(root, 'build', 'release', 'tapdrift'));
const buildDir = resolve(process.env.TAPDRIFT_WEB_BUILD ||
  (existsSync(join(pageDir, 'tapdrift.js')) ? pageDir : dirname(pageDir)));
const golden = join(root, 'tests', 'replays', 'level1.tdr');
const level1Script = join(root, 'tests', 'replays', 'scripts', 'level1.script');
// A key an older page kept, for no server it recorded.
const kOldKey = 'f'.repeat(64);

// `url`: the page staged with the board server as its own; `devUrl`: the page staged with none.
let server, url, devServer, devUrl, browser, scratch, board, boardUrl;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tapdrift-leaderboard-test-'));
  ({ child: board, address: boardUrl } = await startBoard(native, join(scratch, 'server')));
  stage(buildDir, join(scratch, 'site'), { leaderboard: boardUrl });
  ({ server, url } = await serve(join(scratch, 'site')));
  ({ server: devServer, url: devUrl } = await serve(pageDir));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  devServer?.close();
  board?.kill('SIGTERM');
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function api(path) {
  const r = await fetch(boardUrl + path);
  assert.equal(r.status, 200, `GET ${path}`);
  return r;
}

const centre = (e) => [e.x + e.w / 2, e.y + e.h / 2];

// A context whose page kept `bytes` as its best level-1 run (and an older page's key); with
// `keys`, the keys it holds for servers, by origin.
async function playerContext(bytes, report, keys = {}) {
  const context = await browser.newContext({ viewport: { width: 450, height: 800 }, deviceScaleFactor: 1, hasTouch: true });
  await context.addInitScript(([link, index, oldKey, kept]) => {
    if (localStorage.getItem('tapdrift.replay.index') === null) {
      localStorage.setItem('tapdrift.replay.best-1', link);
      localStorage.setItem('tapdrift.replay.index', index);
      localStorage.setItem('tapdrift.leaderboard_key', oldKey);
      for (const [origin, key] of Object.entries(kept)) localStorage.setItem(`tapdrift.leaderboard_key@${origin}`, key);
    }
  }, [bytes.toString('base64url'), `best-1 ${report.level} ${report.score} 1 ${bytes.length}\n`, kOldKey, keys]);
  return context;
}

// What the server must compute for the run: the native verifier's own report.
function verified(file) {
  const report = Object.fromEntries(execFileSync(native, ['verify', file], { encoding: 'utf8' })
    .trim().split('\n').map((l) => l.split(/=(.*)/s, 2)));
  return { report, bytes: readFileSync(file) };
}

function goldenRun() {
  return verified(golden);
}

// A run that ranks: a player of the board server and a ticket of theirs, then level 1 played by
// the native simulator from the ticket's seed (the golden level-1 script). A ranked run reaches
// the server no sooner than it lasts after its ticket: the server's database is told the ticket
// was issued an hour ago, rather than the test waiting the run's game time.
async function ticketRun() {
  const made = await (await fetch(boardUrl + '/api/v1/players', {
    method: 'POST', body: JSON.stringify({ name: 'Player' }), headers: { 'Content-Type': 'application/json' },
  })).json();
  const answer = await fetch(boardUrl + '/api/v1/tickets',
    { method: 'POST', body: '', headers: { Authorization: `Bearer ${made.key}` } });
  assert.equal(answer.status, 201);
  const ticket = await answer.json();
  execFileSync('sqlite3', [join(scratch, 'server', 'leaderboard.sqlite'), '.timeout 10000',
    'UPDATE tickets SET issued_ms = issued_ms - 3600000']);
  const file = join(scratch, 'ticket-run.tdr');
  execFileSync(native, ['sim', '--seed', String(ticket.seed), '-'],
    { input: readFileSync(level1Script, 'utf8').replace('@OUT@', file), stdio: ['pipe', 'ignore', 'inherit'] });
  const run = verified(file);
  assert.equal(run.report.seed, String(ticket.seed));
  return { ...run, key: made.key };
}

// Opens the settings drawer; the switch there and the texts beside it.
async function openDrawer(page) {
  const gear = (await uiRects(page)).find((e) => e.button === 'Options_btn');
  await page.touchscreen.tap(...centre(gear));
  await until(page, 'Menu_Ui.options_open', 'v === "1"', 'the drawer opens');
  await frames(page, 30);
  const rects = await uiRects(page);
  return { gear, toggle: rects.find((e) => e.button === 'Leaderboard'), texts: rects.filter((e) => e.kind === 'text').map((e) => e.text) };
}

// The player says yes (or no) to the page's server with the switch, and closes the drawer.
async function flipSwitch(page, want) {
  const { gear, toggle } = await openDrawer(page);
  assert.ok(toggle, 'the drawer holds the leaderboard switch');
  await page.touchscreen.tap(...centre(toggle));
  await until(page, 'pref:leaderboard_opt_in', `v === "${want}"`, 'the switch saves the consent');
  await page.touchscreen.tap(...centre(gear));
  await until(page, 'Menu_Ui.options_open', 'v === "0"', 'the drawer closes');
}

async function waitFor(check, what) {
  await within((async () => {
    while (!(await check())) await new Promise((done) => setTimeout(done, 100));
  })(), what);
}

test('the staging step writes only a plain http(s) server or same-origin into the page', () => {
  for (const [given, written] of [
    ['same-origin', 'same-origin'],
    ['http://127.0.0.1:8087/', 'http://127.0.0.1:8087'],
    ['HTTPS://Scores.Example.org:443/board/', 'https://scores.example.org/board'],
    ['http://x.example/a"b&c', 'http://x.example/a%22b&c'],
  ]) assert.equal(leaderboardSetting(given), written, given);
  for (const bad of ['', 'scores.example.org', 'javascript:alert(1)', 'ftp://x.example', 'http://u:p@x.example',
    'http://x.example/?leaderboard=1', 'http://x.example/#a']) {
    assert.throws(() => leaderboardSetting(bad), /--leaderboard needs/, bad);
  }
  const out = join(scratch, 'staged-amp');
  stage(buildDir, out, { leaderboard: 'http://x.example/a&b' });
  const html = readFileSync(join(out, 'index.html'), 'utf8');
  assert.ok(html.includes('<meta name="tapdrift-leaderboard" content="http://x.example/a&amp;b">'), 'written once, escaped');
  assert.equal(html.split('tapdrift-leaderboard').length, 2);
});

test('the player opts in, the page submits its best run, and the board shows it and plays it', async () => {
  const { report, bytes, key: made } = await ticketRun();
  assert.equal(report.outcome, 'finished');
  const boardOrigin = new URL(boardUrl).origin;

  const context = await playerContext(bytes, report, { [boardOrigin]: made });
  try {
    const { page, errors, started } = await openPage(context, `${url}?seed=1`);
    await within(started, 'the game did not start');
    await until(page, 'time', 'Number(v) >= 1', 'the menu is up');

    // Nothing reaches the server and nothing of the board shows before the player agrees; the
    // settings say which server the switch is about.
    assert.deepEqual((await (await api('/api/v1/levels/1/top')).json()).runs, []);
    assert.ok(!(await uiRects(page)).some((e) => e.name === 'title' && e.text), 'no board before opting in');
    const drawer = await openDrawer(page);
    assert.ok(drawer.texts.includes(`OFF.\u00a0TAP\u00a0TO\u00a0SEND\u00a0YOUR\u00a0RUNS\u00a0AND\u00a0NAME\u00a0TO\n${boardOrigin}`), drawer.texts.join(' | '));
    mkdirSync(shotDir, { recursive: true });
    await page.screenshot({ path: join(shotDir, 'leaderboard-drawer.png') });
    await page.touchscreen.tap(...centre((await uiRects(page)).find((e) => e.button === 'Options_btn')));
    await until(page, 'Menu_Ui.options_open', 'v === "0"', 'the drawer closes');
    await flipSwitch(page, 1);

    // The run is on the server with the score the server computed.
    let top;
    await within((async () => {
      for (;;) {
        top = await (await api('/api/v1/levels/1/top')).json();
        if (top.runs.length > 0) return;
        await new Promise((done) => setTimeout(done, 200));
      }
    })(), 'the run did not reach the board');
    assert.equal(top.runs.length, 1);
    assert.equal(String(top.runs[0].score), report.score);
    assert.equal(top.runs[0].place, 1);
    const key = await page.evaluate((o) => localStorage.getItem(`tapdrift.leaderboard_key@${o}`), boardOrigin);
    assert.equal(key, made, 'the key lives in localStorage under its server\'s origin');
    assert.ok(!(await page.evaluate(() => localStorage.getItem('tapdrift.prefs') || '')).includes(key),
      'the key is not in the preferences');
    assert.equal(await page.evaluate(() => localStorage.getItem('tapdrift.leaderboard_key')), kOldKey,
      'the older page\'s key stays where it was');
    // Opted in, the page keeps three tickets ahead for its next launches, beside the server's key.
    await page.waitForFunction((o) => (localStorage.getItem(`tapdrift.leaderboard_tickets@${o}`) || '')
      .split('\n').filter((l) => /^\d+ \d+$/.test(l)).length === 3, boardOrigin, { timeout: 30000, polling: 100 });

    // The board with the player's place on the start screen. The place and the rows come in two
    // answers, in either order: wait for both.
    await page.waitForFunction(() => {
      const rects = JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []));
      return rects.some((e) => e.text === 'YOUR PLACE: 1   OVERALL: 1') &&
        rects.some((e) => e.kind === 'text' && (e.text || '').startsWith('1.\u00a0'));
    }, null, { timeout: 30000, polling: 100 });
    const shown = await uiRects(page);
    const texts = shown.filter((e) => e.kind === 'text').map((e) => e.text);
    assert.ok(texts.includes('LEVEL 1 TOP RUNS'), texts.join(' | '));
    assert.ok(texts.includes(`1.\u00a0\u00a0${top.runs[0].player.name}`), texts.join(' | '));
    assert.ok(texts.includes(report.score), texts.join(' | '));
    await page.screenshot({ path: join(shotDir, 'leaderboard-menu.png') });
    // On phones of every shape the board stands in the title's place (the title hides), above
    // the scores and so clear of the ball under them, and keeps clear of the play button and the
    // corner controls.
    for (const [w, h] of [[320, 568], [390, 844], [430, 932], [450, 800]]) {
      await page.setViewportSize({ width: w, height: h });
      await frames(page, 3);
      await page.screenshot({ path: join(shotDir, `leaderboard-menu-${w}x${h}.png`) });
      const rects = await uiRects(page);
      const panel = rects.find((e) => e.name === 'Board');
      assert.ok(!rects.some((e) => e.name === 'game_title'), `${w}x${h}: the title hides under the board`);
      // The ball rests on the track a little below the middle of the screen, under the scores.
      assert.ok(panel.y + panel.h <= 0.45 * h, `${w}x${h}: the board reaches down to the ball`);
      const scores = rects.find((e) => e.name === 'Tap_TP_currnet_Score');
      if (scores) assert.ok(panel.y + panel.h <= scores.y + 0.5, `${w}x${h}: the board reaches down to the scores`);
      for (const other of rects.filter((e) => ['play_btn', 'Options_btn', 'Charactor_btn', 'heart',
        'progress_track', 'Tap_TP_currnet_Score', 'Tap_TP_best_Score'].includes(e.name))) {
        const ow = Math.min(panel.x + panel.w, other.x + other.w) - Math.max(panel.x, other.x);
        const oh = Math.min(panel.y + panel.h, other.y + other.h) - Math.max(panel.y, other.y);
        assert.ok(ow <= 0.5 || oh <= 0.5, `${w}x${h}: the board overlaps ${other.name}`);
      }
    }
    await page.setViewportSize({ width: 450, height: 800 });
    await frames(page, 3);

    // The player chooses a name in the settings: the browser's prompt shows the current one, a
    // name the server would refuse is said so and not sent, and a good one reaches the board.
    const nameIn = async (typed) => {
      await openDrawer(page);
      const dialog = page.waitForEvent('dialog');
      const button = (await uiRects(page)).find((e) => e.button === 'name');
      assert.ok(button, 'the drawer holds the name button');
      const tapped = page.touchscreen.tap(...centre(button));
      const asked = await dialog;
      const shown = asked.defaultValue();
      await asked.accept(typed);
      await tapped;
      return shown;
    };
    const closeDrawer = async () => {
      await page.touchscreen.tap(...centre((await uiRects(page)).find((e) => e.button === 'Options_btn')));
      await until(page, 'Menu_Ui.options_open', 'v === "0"', 'the drawer closes');
    };
    assert.equal(await nameIn('no  two spaces'), top.runs[0].player.name);
    await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
      .some((e) => e.text === 'NOT\u00a0TAKEN:\u00a01-24\u00a0OF\u00a0A-Z\u00a00-9\u00a0-\u00a0_\u00a0.\u00a0SPACE'), null, { timeout: 30000, polling: 100 });
    await page.screenshot({ path: join(shotDir, 'leaderboard-name-refused.png') });
    await closeDrawer();
    await nameIn('Ann B.');
    await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
      .some((e) => e.text === 'NAME:\u00a0Ann\u00a0B.\u00a0\u00a0(CHANGE)'), null, { timeout: 30000, polling: 100 });
    await closeDrawer();
    assert.equal((await (await api('/api/v1/levels/1/top')).json()).runs[0].player.name, 'Ann B.');
    await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
      .some((e) => e.text === '1.\u00a0\u00a0Ann\u00a0B.'), null, { timeout: 30000, polling: 100 });
    await page.screenshot({ path: join(shotDir, 'leaderboard-named.png') });
    assert.deepEqual(errors, []);

    // A tap on the listed run plays it in the page's viewer, with the bytes the server keeps.
    const row = (await uiRects(page)).find((e) => e.button === 'Row1');
    const again = page.waitForEvent('console', { predicate: (m) => m.text() === 'Tapdrift started', timeout: 60000 });
    await page.touchscreen.tap(...centre(row));
    await within(again, 'the page did not start again with the run');
    await until(page, 'replay:end', 'v === "" || v.startsWith("finished")', 'the viewer shows the run');
    const stored = Buffer.from(await (await api(`/api/v1/runs/${top.runs[0].run}`)).arrayBuffer());
    const link = new URL(page.url()).hash.slice('#replay='.length);
    assert.ok(Buffer.from(link, 'base64url').equals(stored), 'the viewer plays the stored replay');
    // A replay shared by link carries no key, in any form.
    for (const text of [link, Buffer.from(link, 'base64url').toString('latin1')]) {
      assert.ok(!text.includes(key) && !text.includes(Buffer.from(key).toString('base64url').slice(0, 40)), 'no key in the link');
    }
    await frames(page, 200);
    await page.screenshot({ path: join(shotDir, 'leaderboard-watch.png') });
  } finally {
    await context.close();
  }
});

test('a page with a server of its own sends nothing to a server named in its address', async () => {
  const { report, bytes } = goldenRun();
  const other = await startRecordingServer('other');
  const context = await playerContext(bytes, report);
  try {
    const { page, started } = await openPage(context, `${url}?seed=1`);
    await within(started, 'the game did not start');
    await until(page, 'time', 'Number(v) >= 1', 'the menu is up');
    await flipSwitch(page, 1);
    const origin = new URL(boardUrl).origin;
    await waitFor(() => page.evaluate((o) => localStorage.getItem(`tapdrift.leaderboard_key@${o}`), origin), 'no key came');
    await page.close();

    // The same player opens a link naming another server: the page keeps talking to its own.
    const again = await openPage(context, `${url}?seed=1&leaderboard=${encodeURIComponent(other.url)}`);
    await within(again.started, 'the game did not start');
    await until(again.page, 'time', 'Number(v) >= 2', 'the menu is up');
    const { texts } = await openDrawer(again.page);
    assert.ok(texts.includes(`ON:\u00a0SENDS\u00a0YOUR\u00a0RUNS\u00a0AND\u00a0NAME\u00a0TO\n${origin}`), texts.join(' | '));
    await frames(again.page, 60);
    assert.deepEqual(other.requests, [], 'the other server heard nothing at all');
  } finally {
    await context.close();
    other.close();
  }
});

test('a server named in the address of a page without one gets only a key of its own', async () => {
  const { report, bytes } = goldenRun();
  const a = await startRecordingServer('a');
  const b = await startRecordingServer('b');
  const context = await playerContext(bytes, report);
  try {
    // The player says yes to A, which makes them a player there and takes the kept run.
    const first = await openPage(context, `${devUrl}?seed=1&leaderboard=${encodeURIComponent(a.url)}`);
    await within(first.started, 'the game did not start');
    await until(first.page, 'time', 'Number(v) >= 1', 'the menu is up');
    const { texts } = await openDrawer(first.page);
    assert.ok(texts.includes(`OFF.\u00a0TAP\u00a0TO\u00a0SEND\u00a0YOUR\u00a0RUNS\u00a0AND\u00a0NAME\u00a0TO\nTEST\u00a0BOARD\u00a0${a.url}`), texts.join(' | '));
    await first.page.touchscreen.tap(...centre((await uiRects(first.page)).find((e) => e.button === 'Options_btn')));
    await until(first.page, 'Menu_Ui.options_open', 'v === "0"', 'the drawer closes');
    assert.deepEqual(a.requests, [], 'nothing before the player says yes');
    await flipSwitch(first.page, 1);
    await waitFor(() => a.requests.some((q) => q.path === '/api/v1/runs' && q.method === 'POST'), 'A got no run');
    const aKey = a.requests.find((q) => q.path === '/api/v1/runs' && q.method === 'POST').authorization;
    assert.match(aKey, /^Bearer a-key-1-0+$/);
    await first.page.close();

    // A link naming B: the switch starts off, nothing goes to B before the player says yes, and
    // then only the key B issues.
    const second = await openPage(context, `${devUrl}?seed=1&leaderboard=${encodeURIComponent(b.url)}`);
    await within(second.started, 'the game did not start');
    await until(second.page, 'time', 'Number(v) >= 2', 'the menu is up');
    await frames(second.page, 30);
    assert.deepEqual(b.requests, [], 'nothing before the player says yes to B');
    await flipSwitch(second.page, 1);
    await waitFor(() => b.requests.some((q) => q.path === '/api/v1/players/me'), 'B was not asked for the place');
    const sent = new Set(b.requests.map((q) => q.authorization));
    assert.deepEqual([...sent].sort(), ['', `Bearer b-key-1-`.padEnd(64 + 'Bearer '.length, '0')],
      'B heard no key but its own');
    await second.page.close();

    // Back to A by its link: not even A's own key comes back, nor its consent (a link's server is
    // for the visit it names).
    const before = a.requests.length;
    const third = await openPage(context, `${devUrl}?seed=1&leaderboard=${encodeURIComponent(a.url)}`);
    await within(third.started, 'the game did not start');
    await until(third.page, 'time', 'Number(v) >= 2', 'the menu is up');
    await frames(third.page, 60);
    assert.deepEqual(a.requests.slice(before), [], 'a link\'s consent is not kept');
    for (const server of [a, b]) {
      for (const q of server.requests) assert.ok(!q.authorization.includes(kOldKey), 'the older page\'s key goes nowhere');
    }
    assert.deepEqual(await third.page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('tapdrift.leaderboard_'))),
      ['tapdrift.leaderboard_key'], 'nothing is kept for a server named by a link');
  } finally {
    await context.close();
    a.close();
    b.close();
  }
});
