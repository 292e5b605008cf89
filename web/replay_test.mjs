// Replays in the browser: the golden replays under tests/replays give the same report from the
// native `tapdrift verify` and from the same code compiled to WebAssembly (build/web/tapdrift-sim.js
// on Node.js); a run played in the page (headless Chromium) is kept in its localStorage and
// verifies natively to the end the page saw; and a link carrying that replay in its fragment
// (#replay=...) shows the same run in a second browser context, computed to the same end, without
// touching that context's own storage.
//
//   node --test web/replay_test.mjs     (scripts/web.sh builds everything and runs this)
// TAPDRIFT_NATIVE, TAPDRIFT_WEB_DIR, CHROMIUM: as for the other browser tests.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './static_server.mjs';
import { launchBrowser, open as openPage, read, runProgram as run, until, within } from './test_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const pageDir = resolve(process.env.TAPDRIFT_WEB_DIR || join(root, 'build', 'web'));
const native = resolve(process.env.TAPDRIFT_NATIVE || join(root, 'build', 'release', 'tapdrift'));
const wasmSim = join(pageDir, 'tapdrift-sim.js');

let server, url, browser, scratch;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tapdrift-replay-test-'));
  ({ server, url } = await serve(pageDir));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// `tapdrift verify FILE` natively and as WebAssembly: both reports, which must be the same.
async function verifyBoth(file) {
  const [a, b] = await Promise.all([run(native, ['verify', file]), run(process.execPath, [wasmSim, 'verify', file])]);
  assert.equal(b.stdout, a.stdout, `${file}: the WebAssembly report differs (${b.stderr.slice(0, 300)})`);
  assert.equal(b.status, a.status);
  return { status: a.status, report: Object.fromEntries(a.stdout.trim().split('\n').map((l) => l.split(/=(.*)/s, 2))) };
}

// A page of `context` at the served `address`, once the game has started.
async function open(context, address) {
  const { page, errors, started } = await openPage(context, url + address);
  await within(started, 'the game did not start');
  return { page, errors };
}

test('every golden replay gives the same report natively and as WebAssembly, and matches', async () => {
  const dir = join(root, 'tests', 'replays');
  const goldens = readdirSync(dir).filter((f) => f.endsWith('.tdr')).sort();
  assert.ok(goldens.length >= 6, `only ${goldens.length} golden replays in ${dir}`);
  for (const name of goldens) {
    const { status, report } = await verifyBoth(join(dir, name));
    assert.equal(report.status, 'match', `${name}: ${report.message}`);
    assert.equal(status, 0);
  }
});

test('a run played in the page verifies to the same end, and its link replays it in another context', async () => {
  const player = await browser.newContext({ viewport: { width: 450, height: 800 }, deviceScaleFactor: 1 });
  let link, report;
  try {
    const { page, errors } = await open(player, '?seed=5');
    await until(page, 'time', 'Number(v) >= 1.5', 'the menu is up');
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height };
    });
    // A click starts the run; nobody steers, so the ball drifts into an obstacle and the run is lost.
    await page.mouse.click(box.x + box.w / 2, box.y + box.h / 2);
    await until(page, 'pref:cur_rec', 'v !== "absent"', 'the run ends and its score is saved');
    const score = await read(page, 'pref:cur_rec');
    link = await page.evaluate(() => localStorage.getItem('tapdrift.replay.last'));
    assert.match(link ?? '', /^[A-Za-z0-9_-]+$/, 'the last run is kept in localStorage as base64url');
    assert.match(await page.evaluate(() => localStorage.getItem('tapdrift.replay.index')), /^(last|best-1) 1 /m);
    const file = join(scratch, 'page.tdr');
    writeFileSync(file, Buffer.from(link, 'base64url'));
    ({ report } = await verifyBoth(file));
    assert.equal(report.status, 'match', report.message);
    assert.equal(report.outcome, 'lost');
    assert.equal(report.score, score, 'the verified score is the one the page saved');
    assert.deepEqual(errors, []);
  } finally {
    await player.close();
  }

  // A second browser with nothing saved opens the shared link: the same run, computed to the
  // same end, and its own storage stays empty.
  const viewer = await browser.newContext({ viewport: { width: 450, height: 800 }, deviceScaleFactor: 1 });
  try {
    const { page, errors } = await open(viewer, `?seed=77#replay=${link}`);
    await until(page, 'replay:end', 'v !== ""', 'the shared replay runs to its end');
    assert.equal(await read(page, 'replay:end'), `${report.outcome} ${report.level} ${report.score} ${report.frames}`);
    const stored = await page.evaluate(() => [localStorage.getItem('tapdrift.prefs'), localStorage.getItem('tapdrift.replay.last')]);
    assert.deepEqual(stored, [null, null], 'watching a replay saves nothing of the viewer');
    assert.deepEqual(errors, []);
  } finally {
    await viewer.close();
  }
});
