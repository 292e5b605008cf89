// Runs played in the page (headless Chromium, a phone held upright) while the phone keeps taking
// the player away: the page hidden, hidden and frozen, left (pagehide), turned sideways, its
// picture lost, and the back key, on a random schedule. Each interruption puts the run on hold at
// once under the pause, a second one changes nothing, the game's time and sound wait until the
// player goes on (even once the page is back), and every run the page keeps verifies, natively
// and as WebAssembly, to the end the page saw.
//
//   node --test web/interruption_test.mjs   (scripts/web.sh builds everything and runs this)
// TAPDRIFT_INTERRUPT_SEED: the schedule's seed (default 12, so that the test command's result is
// the code's, never the draw's; any other plays another schedule, and the seed is printed). TAPDRIFT_NATIVE, TAPDRIFT_WEB_DIR, CHROMIUM: as for the
// other browser tests.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './static_server.mjs';
import { audioStates, kWaitMs, launchBrowser, open, phone, read, runProgram as run, setHidden, uiRects, until, within }
  from './test_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const pageDir = resolve(process.env.TAPDRIFT_WEB_DIR || join(root, 'build', 'web'));
const native = resolve(process.env.TAPDRIFT_NATIVE || join(root, 'build', 'release', 'tapdrift'));
const wasmSim = join(pageDir, 'tapdrift-sim.js');

let server, url, browser, scratch;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tapdrift-interrupt-test-'));
  ({ server, url } = await serve(join(pageDir, 'site')));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// mulberry32: a small generator whose whole state is the seed.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

async function verifyBoth(file) {
  const [a, b] = await Promise.all([run(native, ['verify', file]), run(process.execPath, [wasmSim, 'verify', file])]);
  assert.equal(b.stdout, a.stdout, `${file}: the WebAssembly report differs (${b.stderr.slice(0, 300)})`);
  return Object.fromEntries(a.stdout.trim().split('\n').map((l) => l.split(/=(.*)/s, 2)));
}

// n animation frames of the page (the game's own frame count stands still while a run is on hold).
function pageFrames(page, n) {
  return page.evaluate((count) => new Promise((done) => {
    let left = count;
    const step = () => (--left <= 0 ? done() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), n);
}

// Each way a phone takes the player away: `leave` does it, `come_back` undoes it (the player is
// back, and the run must still wait).
const kInterruptions = {
  hidden: { leave: (p) => setHidden(p, true), come_back: (p) => setHidden(p, false) },
  frozen: {
    leave: async (p) => {
      await setHidden(p, true);
      await p.evaluate(() => document.dispatchEvent(new Event('freeze')));
    },
    come_back: async (p) => {
      await p.evaluate(() => document.dispatchEvent(new Event('resume')));
      await setHidden(p, false);
    },
  },
  pagehide: {
    leave: (p) => p.evaluate(() => window.dispatchEvent(new Event('pagehide'))),
    come_back: (p) => p.evaluate(() => window.dispatchEvent(new Event('pageshow'))),
  },
  sideways: {
    leave: (p) => p.setViewportSize({ width: 844, height: 390 }),
    come_back: (p) => p.setViewportSize({ width: 390, height: 844 }),
  },
  context: {
    leave: (p) => p.evaluate(() => {
      window.tapdriftLose ??= document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
      window.tapdriftLose.loseContext();
    }),
    come_back: (p) => p.evaluate(() => window.tapdriftLose.restoreContext()),
  },
};
// What may come again while the run is on hold: each must change nothing.
const kSecond = ['hidden', 'frozen', 'pagehide'];

const centre = async (page, button) => {
  const e = (await uiRects(page)).find((r) => r.button === button);
  assert.ok(e, `${button} is on screen`);
  return [e.x + e.w / 2, e.y + e.h / 2];
};

async function expectHeld(page, what, time, frame) {
  await until(page, 'app:paused', 'v === "true"', `${what}: the run is on hold`);
  if (time !== undefined) {
    assert.deepEqual([await read(page, 'time'), await read(page, 'frame')], [time, frame], `${what}: the game stood still`);
  }
  assert.equal(await read(page, 'Menu_Ui.ExitPanel.active'), 'false', `${what}: the quit question stays closed`);
}

// One interruption of a run under way, checked from the leaving to the going on.
async function interruptOnce(page, pick, name, log) {
  const how = kInterruptions[name];
  await how.leave(page);
  await expectHeld(page, name);
  const [time, frame] = [await read(page, 'time'), await read(page, 'frame')];
  await page.waitForFunction(() => Module.tapdriftSoundStates().every((s) => s === 'suspended'), null, { timeout: kWaitMs });
  if (pick() < 0.5) {
    const again = kSecond[Math.floor(pick() * kSecond.length)];
    log.push(`  and ${again}`);
    await kInterruptions[again].leave(page);
    await kInterruptions[again].come_back(page);
  }
  await how.come_back(page);
  await pageFrames(page, 10);
  await expectHeld(page, `${name}, back`, time, frame);
  assert.deepEqual(await audioStates(page), ['suspended'], `${name}: the sound waits for the player`);
  const go = pick();
  if (go < 0.4) {
    const [x, y] = await centre(page, 'pause_go_on');
    await page.touchscreen.tap(x, y);
  } else if (go < 0.7) {
    await page.touchscreen.tap(40, 120);  // anywhere on the pause goes on
  } else {
    await page.keyboard.press('Space');
  }
  await until(page, 'app:paused', 'v === "false"', `${name}: the player goes on`);
  await page.waitForFunction(() => Module.tapdriftSoundStates().every((s) => s === 'running'), null, { timeout: kWaitMs });
}

// The back key mid-run: the game's own question, answered "no".
async function backOnce(page) {
  await page.keyboard.press('Escape');
  await until(page, 'Menu_Ui.ExitPanel.active', 'v === "true"', 'the back key asks to leave');
  assert.equal(await read(page, 'app:paused'), 'false', 'the back key is not a pause');
  const [x, y] = await centre(page, 'exit_no');
  await page.touchscreen.tap(x, y);
  await until(page, 'Menu_Ui.ExitPanel.active', 'v === "false"', '"no" goes on');
}

test('runs under a random schedule of interruptions are held, wait for the player, and verify', async () => {
  const seed = Number(process.env.TAPDRIFT_INTERRUPT_SEED || 12);
  const pick = generator(seed);
  const log = [];
  console.log(`interruption schedule seed ${seed} (TAPDRIFT_INTERRUPT_SEED=${seed} plays it again)`);
  const context = await browser.newContext(phone(390, 844));
  try {
    const { page, errors, started } = await open(context, url + `?seed=${1 + (seed % 7)}&ads=off`);
    await within(started, 'the game starts');
    const names = Object.keys(kInterruptions);
    for (let runs = 0; runs < 2; ++runs) {
      const shown = Number(await read(page, 'time'));
      await until(page, 'time', `Number(v) >= ${shown + 1}`, 'the menu is up');
      await page.touchscreen.tap(195, 422);
      await until(page, 'Menu_Ui.StartgameBool', 'v === "true"', 'a touch starts the run');
      // Nobody steers: the run ends on its own a few seconds in, interrupted until then.
      for (;;) {
        const t = Number(await read(page, 'time'));
        await until(page, 'time', `Number(v) >= ${t + 0.05 + pick() * 0.4}`, 'the run goes on');
        if ((await read(page, 'Player.enabled')) !== 'true') break;
        if (pick() < 0.15) {
          log.push(`run ${runs + 1} at ${t.toFixed(2)} s: back`);
          await backOnce(page);
          continue;
        }
        const name = names[Math.floor(pick() * names.length)];
        log.push(`run ${runs + 1} at ${t.toFixed(2)} s: ${name}`);
        await interruptOnce(page, pick, name, log);
      }
      // Lost: Space presses RETRY on the lose panel.
      await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
        .some((e) => e.button === 'Retry_btn'), null, { timeout: kWaitMs });
      await page.keyboard.press('Space');
      await until(page, 'Menu_Ui.StartgameBool', 'v === "false"', 'Space on the lose panel retries');
    }
    console.log(log.join('\n'));

    const kept = await page.evaluate(() => {
      const names = (localStorage.getItem('tapdrift.replay.index') ?? '').split('\n').filter(Boolean).map((l) => l.split(' ')[0]);
      return names.map((n) => [n, localStorage.getItem('tapdrift.replay.' + n)]);
    });
    assert.ok(kept.length >= 1, 'the page kept its runs');
    for (const [name, link] of kept) {
      const file = join(scratch, `${name}.tdr`);
      writeFileSync(file, Buffer.from(link, 'base64url'));
      const report = await verifyBoth(file);
      assert.equal(report.status, 'match', `${name} (seed ${seed}): ${report.message}`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
