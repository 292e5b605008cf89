// The leaderboard in the browser: `tapdrift serve` (the native release build) on a free loopback
// port with a fresh data folder, and the page opened with ?leaderboard= naming it, in headless
// Chromium. The player opts in with the switch in the settings drawer; the page then submits its
// best finished run (here a level-1 run the native simulator played from a ticket of the page's
// player, kept in the page's storage as a finished run of its own would be), the server
// recomputes it and ranks it with the score it computed,
// the start screen shows the board with the player's place, and a tap on the listed run opens it
// in the page's replay viewer with the bytes the server keeps.
//
//   node --test web/leaderboard_test.mjs     (scripts/web.sh builds everything and runs this)
// TAPDRIFT_NATIVE, TAPDRIFT_WEB_DIR, CHROMIUM: as for the other browser tests.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './static_server.mjs';
import { frames, launchBrowser, open as openPage, read, shotDir, uiRects, until, within } from './test_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const pageDir = resolve(process.env.TAPDRIFT_WEB_DIR || join(root, 'build', 'web'));
const native = resolve(process.env.TAPDRIFT_NATIVE || join(root, 'build', 'release', 'tapdrift'));
const level1Script = join(root, 'tests', 'replays', 'scripts', 'level1.script');

let server, url, browser, scratch, board, boardUrl;

// `tapdrift serve` on a free port; resolves with its address once it accepts.
function startBoard(dataDir) {
  const child = spawn(native, ['serve', '--listen', '127.0.0.1:0', '--data-dir', dataDir],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.resume();
  return within(new Promise((done, fail) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = /listening on (http:\/\/\S+)/.exec(text);
      if (m) done({ child, address: m[1] });
    });
    child.on('exit', (code) => fail(new Error(`tapdrift serve ended (${code}) before it listened`)));
  }), 'the leaderboard server did not start');
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tapdrift-leaderboard-test-'));
  ({ child: board, address: boardUrl } = await startBoard(join(scratch, 'server')));
  ({ server, url } = await serve(pageDir));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  board?.kill('SIGTERM');
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function api(path) {
  const r = await fetch(boardUrl + path);
  assert.equal(r.status, 200, `GET ${path}`);
  return r;
}

const centre = (e) => [e.x + e.w / 2, e.y + e.h / 2];

test('the player opts in, the page submits its best run, and the board shows it and plays it', async () => {
  // A run ranks when it was played from a ticket of its player and reaches the server no sooner
  // than it lasts after the ticket: the player and a ticket first, then the run recorded from the
  // ticket's seed (the golden level-1 script), and the page's key is that player's.
  const made = await (await fetch(boardUrl + '/api/v1/players', {
    method: 'POST', body: JSON.stringify({ name: 'Player' }), headers: { 'Content-Type': 'application/json' },
  })).json();
  const ticketAnswer = await fetch(boardUrl + '/api/v1/tickets',
    { method: 'POST', body: '', headers: { Authorization: `Bearer ${made.key}` } });
  assert.equal(ticketAnswer.status, 201);
  const ticket = await ticketAnswer.json();
  const issued = Date.now();
  const run = join(scratch, 'ticket-run.tdr');
  execFileSync(native, ['sim', '--seed', String(ticket.seed), '-'],
    { input: readFileSync(level1Script, 'utf8').replace('@OUT@', run), stdio: ['pipe', 'ignore', 'inherit'] });
  // What the server must compute for the run: the native verifier's own report.
  const report = Object.fromEntries(execFileSync(native, ['verify', run], { encoding: 'utf8' })
    .trim().split('\n').map((l) => l.split(/=(.*)/s, 2)));
  assert.equal(report.outcome, 'finished');
  assert.equal(report.seed, String(ticket.seed));
  const bytes = readFileSync(run);

  const context = await browser.newContext({ viewport: { width: 450, height: 800 }, deviceScaleFactor: 1, hasTouch: true });
  try {
    // The page's shelf as a finished level 1 would have left it.
    await context.addInitScript(([link, index, key]) => {
      if (localStorage.getItem('tapdrift.replay.index') === null) {
        localStorage.setItem('tapdrift.replay.best-1', link);
        localStorage.setItem('tapdrift.replay.index', index);
        localStorage.setItem('tapdrift.leaderboard_key', key);
      }
    }, [bytes.toString('base64url'), `best-1 ${report.level} ${report.score} 1 ${bytes.length}\n`, made.key]);
    const { page, errors, started } = await openPage(context, `${url}?seed=1&leaderboard=${encodeURIComponent(boardUrl)}`);
    await within(started, 'the game did not start');
    await until(page, 'time', 'Number(v) >= 1', 'the menu is up');

    // Nothing reaches the server and nothing of the board shows before the player agrees.
    assert.deepEqual((await (await api('/api/v1/levels/1/top')).json()).runs, []);
    assert.ok(!(await uiRects(page)).some((e) => e.name === 'title' && e.text), 'no board before opting in');

    // The run took its game time to play: it may reach the server that long after its ticket.
    await new Promise((done) => setTimeout(done, Math.max(0, issued + 1000 * Number(report.game_time) + 1000 - Date.now())));
    const gear = (await uiRects(page)).find((e) => e.button === 'Options_btn');
    await page.touchscreen.tap(...centre(gear));
    await until(page, 'Menu_Ui.options_open', 'v === "1"', 'the drawer opens');
    await frames(page, 30);
    const toggle = (await uiRects(page)).find((e) => e.button === 'Leaderboard');
    assert.ok(toggle, 'the drawer holds the leaderboard switch');
    await page.touchscreen.tap(...centre(toggle));
    await until(page, 'pref:leaderboard_opt_in', 'v === "1"', 'the switch saves the consent');
    await page.touchscreen.tap(...centre(gear));
    await until(page, 'Menu_Ui.options_open', 'v === "0"', 'the drawer closes');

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
    const key = await page.evaluate(() => localStorage.getItem('tapdrift.leaderboard_key'));
    assert.equal(key, made.key, 'the key lives in localStorage under its own name');
    assert.ok(!(await page.evaluate(() => localStorage.getItem('tapdrift.prefs') || '')).includes(key),
      'the key is not in the preferences');
    // Opted in, the page keeps three tickets ahead for its next launches, apart from the key.
    await page.waitForFunction(() => (localStorage.getItem('tapdrift.leaderboard_tickets') || '')
      .split('\n').filter((l) => /^\d+ \d+$/.test(l)).length === 3, null, { timeout: 30000, polling: 100 });

    // The board with the player's place on the start screen.
    await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
      .some((e) => e.text === 'YOUR PLACE: 1'), null, { timeout: 30000, polling: 100 });
    const shown = await uiRects(page);
    const texts = shown.filter((e) => e.kind === 'text').map((e) => e.text);
    assert.ok(texts.includes('LEVEL 1 TOP RUNS'), texts.join(' | '));
    assert.ok(texts.includes(`1.\u00a0\u00a0${top.runs[0].player.name}`), texts.join(' | '));
    assert.ok(texts.includes(report.score), texts.join(' | '));
    mkdirSync(shotDir, { recursive: true });
    await page.screenshot({ path: join(shotDir, 'leaderboard-menu.png') });
    // On phones of every shape the board keeps clear of the title, the play button and the
    // corner controls.
    for (const [w, h] of [[320, 568], [430, 932], [450, 800]]) {
      await page.setViewportSize({ width: w, height: h });
      await frames(page, 3);
      const rects = await uiRects(page);
      const panel = rects.find((e) => e.name === 'Board');
      for (const other of rects.filter((e) => ['game_title', 'play_btn', 'Options_btn', 'Charactor_btn', 'heart',
        'progress_track', 'Tap_TP_currnet_Score', 'Tap_TP_best_Score'].includes(e.name))) {
        const ow = Math.min(panel.x + panel.w, other.x + other.w) - Math.max(panel.x, other.x);
        const oh = Math.min(panel.y + panel.h, other.y + other.h) - Math.max(panel.y, other.y);
        assert.ok(ow <= 0.5 || oh <= 0.5, `${w}x${h}: the board overlaps ${other.name}`);
      }
    }
    assert.deepEqual(errors, []);

    // A tap on the listed run plays it in the page's viewer, with the bytes the server keeps.
    const row = shown.find((e) => e.button === 'Row1');
    const again = page.waitForEvent('console', { predicate: (m) => m.text() === 'Tapdrift started', timeout: 60000 });
    await page.touchscreen.tap(...centre(row));
    await within(again, 'the page did not start again with the run');
    await until(page, 'replay:end', 'v === "" || v.startsWith("finished")', 'the viewer shows the run');
    const stored = Buffer.from(await (await api(`/api/v1/runs/${top.runs[0].run}`)).arrayBuffer());
    const link = new URL(page.url()).hash.slice('#replay='.length);
    assert.ok(Buffer.from(link, 'base64url').equals(stored), 'the viewer plays the stored replay');
    await frames(page, 200);
    await page.screenshot({ path: join(shotDir, 'leaderboard-watch.png') });
  } finally {
    await context.close();
  }
});
