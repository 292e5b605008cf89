// The screens on a phone with a notch, in Debian's Chromium headless: with the safe area's insets
// emulated (the browser's own env(safe-area-inset-*)), every control and readout lies inside the
// safe area at the sizes of real phones and sideways, while the world still fills the screen; and
// the replay viewer on a touch screen shows a tap's hints, keeps its caption clear of every
// control, and ends on the run's result. Checked on the rectangles the game reports; the
// screenshots go to build/web/screenshots (safe_*.png, viewer_*.png).
//
//   node --test web/screens_test.mjs      (scripts/web.sh builds the page and runs this)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './static_server.mjs';
import { frames, kWaitMs, launchBrowser, phone, read, runProgram, shotDir, siteDir, uiRects, until, within }
  from './test_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const native = resolve(process.env.TAPDRIFT_NATIVE || join(here, '..', 'build', 'release', 'tapdrift'));
let server, url, browser;

before(async () => {
  mkdirSync(shotDir, { recursive: true });
  ({ server, url } = await serve(siteDir));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A page of a phone of w x h CSS pixels whose screen keeps `insets` (CSS pixels) clear, as the
// browser's env(safe-area-inset-*) gives them; `started` resolves once the game has started.
async function notchedPhone(w, h, scale, insets, address) {
  const context = await browser.newContext(phone(w, h, scale));
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
  const errors = [];
  const started = new Promise((done) => page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
    if (m.text() === 'Tapdrift started') done();
  }));
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url + address, { waitUntil: 'domcontentloaded' });
  return { context, page, errors, started };
}

// The controls and readouts shown now: every element the game reports with some size, but those
// that cover the whole screen (the dimming behind a panel, the tap-anywhere area, the loading
// cover), which are meant to reach under the notch.
function shownControls(rects, w, h) {
  return rects.filter((e) => e.w > 0.5 && e.h > 0.5 && !(e.x <= 0.5 && e.y <= 0.5 && e.x + e.w >= w - 0.5 && e.y + e.h >= h - 0.5));
}

function outside(rects, safe) {
  return rects.filter((e) => e.x < safe.x0 - 0.5 || e.y < safe.y0 - 0.5 || e.x + e.w > safe.x1 + 0.5 || e.y + e.h > safe.y1 + 0.5)
    .map((e) => `${e.name} (${e.kind}) at ${e.x.toFixed(1)},${e.y.toFixed(1)} ${e.w.toFixed(1)}x${e.h.toFixed(1)}`);
}

test('with a notch and a home indicator every control and readout lies in the safe area, at every phone size', async () => {
  const portrait = { top: 47, bottom: 34, left: 0, right: 0 };
  for (const [w, h, scale] of [[320, 568, 2], [360, 800, 3], [390, 844, 3], [430, 932, 3]]) {
    const name = `safe_${w}x${h}`;
    const { context, page, errors, started } = await notchedPhone(w, h, scale, portrait, '?seed=1&mute&ads=off');
    try {
      await within(started, `${name}: the game starts`);
      await until(page, 'time', 'Number(v) >= 1', `${name}: a second of the menu`);
      await frames(page, 3);
      const safe = { x0: 0, y0: portrait.top, x1: w, y1: h - portrait.bottom };
      // The world still fills the screen: the canvas spans it, notch and home indicator included.
      const canvas = await page.locator('#canvas').boundingBox();
      // (A portrait strip at most 9:16: a 320 x 568 screen loses a quarter pixel at each side.)
      assert.ok(canvas.x <= 0.5 && canvas.y === 0 && canvas.width >= w - 1 && canvas.height === h,
        `${name}: the canvas ${JSON.stringify(canvas)} fills the screen`);
      const check = async (what) => {
        const rects = await uiRects(page);
        const shown = shownControls(rects, w, h);
        assert.ok(shown.length > 5, `${name} ${what}: the game reports what it shows`);
        assert.deepEqual(outside(shown, safe), [], `${name} ${what}: outside the safe area`);
        return rects;
      };
      const menu = await check('menu');
      for (const needed of ['heart', 'cur_lvl_txt', 'play_btn', 'Options_btn', 'Charactor_btn'])
        assert.ok(menu.some((e) => e.name === needed), `${name}: ${needed} is shown`);
      await page.screenshot({ path: join(shotDir, `${name}_menu.png`) });
      // The settings drawer open.
      const gear = menu.find((e) => e.button === 'Options_btn');
      await page.touchscreen.tap(gear.x + gear.w / 2, gear.y + gear.h / 2);
      await until(page, 'Menu_Ui.options_open', 'v === "1"', `${name}: the drawer opens`);
      await frames(page, 40);
      await check('settings');
      await page.touchscreen.tap(gear.x + gear.w / 2, gear.y + gear.h / 2);
      await until(page, 'Menu_Ui.options_open', 'v === "0"', `${name}: the drawer closes`);
      await frames(page, 40);
      // A run nobody steers, and its lose panel (a tap under the notch starts it: the tap-anywhere
      // area reaches there too).
      await page.touchscreen.tap(w / 2, 10);
      await until(page, 'Menu_Ui.StartgameBool', 'v === "true"', `${name}: a tap under the notch starts the run`);
      await frames(page, 20);
      await check('run');
      await until(page, 'pref:cur_rec', 'v !== "absent"', `${name}: the unsteered run is lost`);
      await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
        .some((e) => e.button === 'Retry_btn'), null, { timeout: kWaitMs });
      await frames(page, 30);
      await check('lose panel');
      await page.screenshot({ path: join(shotDir, `${name}_lost.png`) });
      // The run, started by that tap, computes again to the same end where no screen has a notch:
      // a replay keeps a touch as a point of the safe area.
      if (w === 390) {
        const link = await page.evaluate(() => localStorage.getItem('tapdrift.replay.last'));
        const file = join(mkdtempSync(join(tmpdir(), 'tapdrift-safe-')), 'notched.tdr');
        writeFileSync(file, Buffer.from(link, 'base64url'));
        const verified = await runProgram(native, ['verify', file]);
        assert.match(verified.stdout, /^status=match$/m, `${name}: the notched run verifies: ${verified.stdout}`);
        assert.match(verified.stdout, new RegExp(`^score=${await read(page, 'pref:cur_rec')}$`, 'm'));
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }

  // Sideways the notch is at a side and the home indicator lower: the canvas, a portrait strip in
  // the middle, takes only what reaches into it, and the page asks to turn the phone.
  const sideways = { top: 0, bottom: 21, left: 47, right: 47 };
  const { context, page, errors, started } = await notchedPhone(844, 390, 3, sideways, '?seed=1&mute&ads=off');
  try {
    await within(started, 'sideways: the game starts');
    await until(page, 'time', 'Number(v) >= 1', 'sideways: a second of the menu');
    await frames(page, 3);
    const c = await page.locator('#canvas').boundingBox();
    const safe = { x0: Math.max(c.x, 47), y0: 0, x1: Math.min(c.x + c.width, 844 - 47), y1: 390 - 21 };
    const shown = shownControls(await uiRects(page), 844, 390).filter((e) => !(e.w >= c.width - 0.5 && e.h >= c.height - 0.5));
    assert.deepEqual(outside(shown, safe), [], 'sideways: outside the safe area');
    await page.screenshot({ path: join(shotDir, 'safe_844x390.png') });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The controls of a frame of the viewer: every button's parts and the readouts of the heads-up
// display (the lives, the level bubbles).
const kReadouts = new Set(['heart', 'Life', 'timeText', 'cur_lvl_txt', 'nxt_lvl_txt']);
const apart = (a, b) => a.x + a.w <= b.x + 0.5 || b.x + b.w <= a.x + 0.5 || a.y + a.h <= b.y + 0.5 || b.y + b.h <= a.y + 0.5;

test('the replay viewer on a touch screen says what a tap does, keeps its caption clear and ends on the result', async () => {
  const insets = { top: 47, bottom: 34, left: 0, right: 0 };
  // A finished level (the golden replay of level 1) as a link shows it: its card fades in after
  // the recorded frames end.
  const finished = readFileSync(resolve(here, '..', 'tests', 'replays', 'level1.tdr')).toString('base64url');
  for (const [name, link, card] of [['finished', finished, 'CompeleteLevel']]) {
    const { context, page, errors, started } = await notchedPhone(390, 844, 3, insets, `?mute#replay=${link}`);
    try {
      await within(started, `${name}: the viewer starts`);
      const caption = async () => (await uiRects(page)).find((e) => e.name === 'replay_caption');
      assert.equal((await caption()).text, 'Tap to pause', `${name}: a touch screen's hint`);
      // Through the whole replay: the caption covers no control.
      let seen = 0;
      while (await read(page, 'replay:end') === '' || seen < 3) {
        const rects = await uiRects(page);
        const strip = rects.find((e) => e.name === 'replay_caption');
        for (const e of rects) {
          if (e.kind === 'host' || e.w <= 0.5 || e.h <= 0.5 || !(e.button || kReadouts.has(e.name))) continue;
          if (e.w >= 389 && e.h >= 843) continue;  // the tap-anywhere area
          assert.ok(apart(strip, e), `${name}: the caption ${JSON.stringify(strip)} covers ${e.name} ${JSON.stringify(e)}`);
        }
        if (seen++ === 2) {
          // A tap pauses, and the hint says how to go on; another goes on.
          await page.touchscreen.tap(195, 600);
          await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
            .some((e) => e.name === 'replay_caption' && e.text === 'Tap to go on'), null, { timeout: kWaitMs });
          await page.screenshot({ path: join(shotDir, `viewer_${name}_paused.png`) });
          await page.touchscreen.tap(195, 600);
          await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
            .some((e) => e.name === 'replay_caption' && e.text === 'Tap to pause'), null, { timeout: kWaitMs });
        }
        await frames(page, 30);
      }
      // It ends on the result, fully shown, and says so.
      await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
        .some((e) => e.name === 'replay_caption' && /ended/.test(e.text)), null, { timeout: kWaitMs });
      assert.equal(Number(await read(page, `object:${card}.alpha`)), 1, `${name}: the card is fully shown at the end`);
      await page.screenshot({ path: join(shotDir, `viewer_${name}_end.png`) });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});
