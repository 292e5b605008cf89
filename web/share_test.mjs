// Runs shared from the page, in headless Chromium: the lose panel's share button hands a link to
// the browser's share sheet where there is one (navigator.share, stubbed in the page) and copies
// it otherwise, with a notice on the game's screen; the link plays the same run in a fresh
// browser. With the page's own leaderboard server (`tapdrift serve`, staged with --leaderboard)
// and the player's yes to it the link is short (#run=ID, the run the server keeps); without the
// yes it is the long one and nothing goes to the server. A link that is damaged, cut, from another
// version or names a run nobody can give says so in a sentence on the game's screen, with PLAY.
//
//   node --test web/share_test.mjs     (scripts/web.sh builds everything and runs this)
// TAPDRIFT_NATIVE, TAPDRIFT_WEB_DIR, TAPDRIFT_WEB_BUILD, CHROMIUM: as for web/leaderboard_test.mjs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { crc32 } from 'node:zlib';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { stage } from './stage.mjs';
import { serve } from './static_server.mjs';
import { frames, launchBrowser, open as openPage, phone, read, shotDir, startBoard, uiRects, until, within } from './test_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const pageDir = resolve(process.env.TAPDRIFT_WEB_DIR || join(root, 'build', 'web'));
const native = resolve(process.env.TAPDRIFT_NATIVE || join(root, 'build', 'release', 'tapdrift'));
const buildDir = resolve(process.env.TAPDRIFT_WEB_BUILD ||
  (existsSync(join(pageDir, 'tapdrift.js')) ? pageDir : dirname(pageDir)));
const golden = readFileSync(join(root, 'tests', 'replays', 'level1.tdr'));

// What the page says of each kind of link it cannot show.
const kSaid = {
  damaged: 'This link to a run is damaged, so the run cannot be shown.',
  cut: 'This link to a run is cut short or damaged, so the run cannot be shown.',
  foreign: 'This run was played on another version of the game, so it cannot be shown here.',
  noServer: 'This link names a run on a server this page does not use, so it cannot be shown.',
  unknown: 'The server does not know this run, so it cannot be shown.',
  unreachable: 'The server with this run did not answer, so it cannot be shown.',
};

// `devUrl`: the page with no server; `url`: staged with the board server as its own.
let browser, scratch, board, boardUrl, server, url, devServer, devUrl;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tapdrift-share-test-'));
  ({ child: board, address: boardUrl } = await startBoard(native, join(scratch, 'server')));
  stage(buildDir, join(scratch, 'site'), { leaderboard: boardUrl });
  ({ server, url } = await serve(join(scratch, 'site')));
  ({ server: devServer, url: devUrl } = await serve(pageDir));
  browser = await launchBrowser();
  mkdirSync(shotDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.close();
  devServer?.close();
  board?.kill('SIGTERM');
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const centre = (e) => [e.x + e.w / 2, e.y + e.h / 2];
const inside = (e, w, h) => e.x >= 0 && e.y >= 0 && e.x + e.w <= w + 0.5 && e.y + e.h <= h + 0.5;
const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// A phone whose page has the share sheet (`sheet`) or not; either way the clipboard is stubbed,
// so that what the page copies can be read back. window.tapdriftTest holds what was handed over.
async function phoneContext(width, height, sheet) {
  const context = await browser.newContext(phone(width, height));
  await context.addInitScript((withSheet) => {
    const seen = (window.tapdriftTest = { shared: [], copied: [] });
    if (withSheet) {
      navigator.share = (data) => { seen.shared.push(data.url); return Promise.resolve(); };
    } else {
      Object.defineProperty(Navigator.prototype, 'share', { configurable: true, value: undefined });
      Object.defineProperty(navigator, 'share', { configurable: true, value: undefined });
    }
    if (navigator.clipboard) {
      Object.defineProperty(navigator.clipboard, 'writeText',
        { configurable: true, value: (text) => { seen.copied.push(text); return Promise.resolve(); } });
    }
  }, sheet);
  return context;
}

async function opened(context, address) {
  const { page, errors, started } = await openPage(context, address);
  await within(started, `${address}: the game did not start`);
  return { page, errors };
}

// Starts a run with a tap on the middle of the screen; nobody steers, so the ball drifts into an
// obstacle and the run is lost (the page has no ads: an interstitial would cover the panel). Resolves with the lose panel's share button once it shows.
async function loseARun(page) {
  await until(page, 'time', 'Number(v) >= 1.5', 'the menu is up');
  const box = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  await page.touchscreen.tap(box.x + box.w / 2, box.y + box.h / 2);
  await until(page, 'pref:cur_rec', 'v !== "absent"', 'the run ends and its score is saved');
  await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
    .some((e) => e.button === 'Retry_share_btn' && e.kind === 'image'), null, { timeout: 60000, polling: 100 });
  await frames(page, 10);
  return (await uiRects(page)).find((e) => e.button === 'Retry_share_btn' && e.kind === 'image');
}

function handedOver(page) {
  return page.evaluate(() => ({ ...window.tapdriftTest, notice: Module.tapdriftShareNotice || '' }));
}

async function waitHandedOver(page) {
  await page.waitForFunction(() => window.tapdriftTest.shared.length + window.tapdriftTest.copied.length > 0,
    null, { timeout: 60000, polling: 100 });
  return handedOver(page);
}

// Opens `link` in a browser with nothing saved: the run it names, computed to its end.
async function watch(link) {
  const viewer = await browser.newContext({ viewport: { width: 450, height: 800 }, deviceScaleFactor: 1 });
  try {
    const { page, errors } = await opened(viewer, link);
    await until(page, 'replay:end', 'v !== "" && !v.startsWith("error")', 'the shared run plays to its end');
    assert.deepEqual(errors, []);
    return read(page, 'replay:end');
  } finally {
    await viewer.close();
  }
}

test('the lose panel shares the run: the share sheet where there is one, else the clipboard with a notice', async () => {
  for (const [width, height, sheet] of [[390, 844, true], [320, 568, false]]) {
    const what = `${width}x${height} ${sheet ? 'share sheet' : 'clipboard'}`;
    const context = await phoneContext(width, height, sheet);
    try {
      const { page, errors } = await opened(context, `${devUrl}?seed=5&ads=off`);
      const share = await loseARun(page);
      // The button lies on the screen, clear of the retry control and of the panel's words.
      const rects = await uiRects(page);
      assert.ok(inside(share, width, height), `${what}: ${JSON.stringify(share)}`);
      const retry = rects.find((e) => e.button === 'Retry_btn' && e.kind === 'image');
      assert.ok(!overlap(share, retry), `${what}: the share button covers RETRY`);
      for (const t of rects.filter((e) => e.kind === 'text' && /^Retry_(current|best)/.test(e.name))) {
        assert.ok(!overlap(share, t), `${what}: the share button covers ${t.name}`);
      }
      await page.touchscreen.tap(...centre(share));
      const got = await waitHandedOver(page);
      const kept = await page.evaluate(() => localStorage.getItem('tapdrift.replay.last'));
      const link = `${devUrl}?seed=5&ads=off#replay=${kept}`;
      if (sheet) {
        assert.deepEqual(got.shared, [link], what);
        assert.deepEqual(got.copied, [], `${what}: nothing copied when the sheet took it`);
      } else {
        assert.deepEqual(got.copied, [link], what);
        await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
          .some((e) => e.name === 'share_notice'), null, { timeout: 30000, polling: 50 });
        assert.equal((await handedOver(page)).notice, 'Link copied');
        const notice = (await uiRects(page)).find((e) => e.name === 'share_notice');
        assert.ok(inside(notice, width, height), `${what}: the notice ${JSON.stringify(notice)}`);
        assert.ok(!overlap(notice, share) && !overlap(notice, retry), `${what}: the notice covers a button`);
      }
      await page.screenshot({ path: join(shotDir, `share-lose-${width}x${height}.png`) });
      assert.deepEqual(errors, []);
      assert.match(await watch(link), /^lost 1 /, `${what}: the link plays the lost run`);
    } finally {
      await context.close();
    }
  }
});

// The player says yes to the page's server with the switch in the settings drawer.
async function optIn(page) {
  await until(page, 'time', 'Number(v) >= 1', 'the menu is up');
  const gear = (await uiRects(page)).find((e) => e.button === 'Options_btn');
  await page.touchscreen.tap(...centre(gear));
  await until(page, 'Menu_Ui.options_open', 'v === "1"', 'the drawer opens');
  await frames(page, 30);
  await page.touchscreen.tap(...centre((await uiRects(page)).find((e) => e.button === 'Leaderboard')));
  await until(page, 'pref:leaderboard_opt_in', 'v === "1"', 'the switch saves the consent');
  await page.touchscreen.tap(...centre(gear));
  await until(page, 'Menu_Ui.options_open', 'v === "0"', 'the drawer closes');
}

async function storedRuns() {
  return (await (await fetch(boardUrl + '/api/v1/levels/1/top?limit=100')).json()).runs.length;
}

test('with the page\'s server the link is short once the player said yes, and plays the run the server keeps', async () => {
  // Without the player's yes, the long link, and nothing reaches the server.
  const before = await storedRuns();
  let context = await phoneContext(390, 844, true);
  try {
    const { page, errors } = await opened(context, `${url}?seed=6&ads=off`);
    await page.touchscreen.tap(...centre(await loseARun(page)));
    const got = await waitHandedOver(page);
    assert.match(got.shared[0], /#replay=[A-Za-z0-9_-]+$/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }

  context = await phoneContext(390, 844, true);
  try {
    const { page, errors } = await opened(context, `${url}?seed=6&ads=off`);
    await optIn(page);
    await page.touchscreen.tap(...centre(await loseARun(page)));
    const got = await waitHandedOver(page);
    const m = new RegExp(`^${url.replace(/[.?]/g, '\\$&')}\\?seed=6&ads=off#run=([1-9][0-9]*)$`).exec(got.shared[0]);
    assert.ok(m, got.shared[0]);
    const kept = await page.evaluate(() => localStorage.getItem('tapdrift.replay.last'));
    const onServer = Buffer.from(await (await fetch(`${boardUrl}/api/v1/runs/${m[1]}`)).arrayBuffer());
    assert.equal(onServer.toString('base64url'), kept, 'the server keeps the shared run\'s bytes');
    assert.deepEqual(errors, []);
    assert.match(await watch(got.shared[0]), /^lost 1 /, 'the short link plays the lost run');
  } finally {
    await context.close();
  }
  assert.equal(await storedRuns(), before, 'a lost run shared ranks on no board');
});

// A loopback address where nothing answers: a server's free port, closed again.
async function deadAddress() {
  const s = createServer();
  await new Promise((done) => s.listen(0, '127.0.0.1', done));
  const { port } = s.address();
  await new Promise((done) => s.close(done));
  return `http://127.0.0.1:${port}`;
}

test('a damaged, cut, foreign or unknown link says so on the game\'s screen and PLAY plays', async () => {
  const text = golden.toString('base64url');
  // Another simulation's version (after "TDRP" and the format's), under a checksum that holds.
  const foreign = Buffer.from(golden);
  foreign[5] += 40;
  foreign.writeUInt32LE(crc32(foreign.subarray(0, foreign.length - 4)), foreign.length - 4);
  const dead = await deadAddress();
  const cases = [
    [`${devUrl}#replay=%%%not-base64%%%`, kSaid.damaged],
    [`${devUrl}#replay=`, kSaid.damaged],
    [`${devUrl}#replay=${text.slice(0, Math.floor(text.length / 2))}`, kSaid.cut],
    [`${devUrl}#replay=${foreign.toString('base64url')}`, kSaid.foreign],
    [`${devUrl}#run=12`, kSaid.noServer],
    [`${url}#run=12abc`, kSaid.damaged],
    [`${url}#run=007`, kSaid.damaged],
    [`${url}#run=999999999`, kSaid.unknown],
    [`${devUrl}?leaderboard=${dead}#run=3`, kSaid.unreachable],
  ];
  for (const [i, [address, sentence]] of cases.entries()) {
    const [width, height] = i % 2 ? [320, 568] : [390, 844];
    const context = await browser.newContext(phone(width, height));
    try {
      const { page, errors } = await opened(context, address);
      await frames(page, 5);
      assert.equal(await read(page, 'link:problem'), sentence, address);
      assert.equal(await page.evaluate(() => location.hash), '', `${address}: the link leaves the address`);
      const failed = await page.evaluate(() => document.getElementById('status').className);
      assert.ok(!/failed/.test(failed), `${address}: the page's failure screen shows (${failed})`);
      const play = (await uiRects(page)).find((e) => e.name === 'link_play');
      assert.ok(play && inside(play, width, height), `${address}: PLAY ${JSON.stringify(play)}`);
      if (i < 2) {
        await frames(page, 30);
        await page.screenshot({ path: join(shotDir, `share-bad-link-${width}x${height}.png`) });
      }
      // A tap beside PLAY does nothing; PLAY takes the card away, and the game plays.
      await page.touchscreen.tap(width / 2, 10);
      await frames(page, 3);
      assert.equal(await read(page, 'link:problem'), sentence, `${address}: a tap beside PLAY`);
      await page.touchscreen.tap(...centre(play));
      await until(page, 'link:problem', 'v === ""', `${address}: PLAY takes the card away`);
      await frames(page, 5);
      await page.touchscreen.tap(width / 2, height / 2);
      await until(page, 'Player.AllowToRoll', 'v === "1" || v === "true"', `${address}: a run starts`);
      assert.deepEqual(errors.filter((e) => !/Failed to load resource/.test(e)), [], address);
    } finally {
      await context.close();
    }
  }
});
