// The page's frame rate as a phone of 390x844 CSS pixels at 3 device pixels per CSS pixel sees it,
// in headless Chromium (WebGL 2 over SwiftShader, so on the processor: the figures compare builds
// on one machine, they are not a phone's). For each graphics quality preset (chosen by the game from
// the device memory the browser reports: 0.5 GB gives preset 1, 4 GB preset 2: the world's
// resolution starts there, then follows the frames drawn) it lets the menu settle, measures it,
// then a run started by a touch, and prints frames per second with the canvas's size and the
// world's settled resolution (world pixels per CSS pixel, samples):
//
//   node bench/web_fps.mjs [SITE ...] [--rounds N] [--seconds S] [--shots DIR]
//
// SITE: a staged page (default build/web/site; give an older build's site too to compare them).
// --settle: seconds of the menu before it is measured, for the resolution to settle (default 8).
// --rounds: how many times each site and preset is measured (default 1), the sites taking turns;
// the medians follow. --seconds: how long each figure is counted (default 3; a run nobody steers
// ends at its first bend, so its figure is counted over at most 1.5 s, and says so when the run
// ended meanwhile). --shots: where to save screenshots of each menu and run (siteN-presetP-menu.png
// and -run.png, N counting the sites from 1; a run's after its count, as a screenshot this large
// takes a while). Run it by hand, on an otherwise quiet machine, with the playwright-core of web/
// installed (bash scripts/web.sh does).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchBrowser, open, phone, until, within } from '../web/test_page.mjs';
import { serve } from '../web/static_server.mjs';

const sites = [];
let seconds = 3;
let shots = null;
let rounds = 1;
let settle = 8;
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--seconds') seconds = Number(process.argv[++i]);
  else if (a === '--shots') shots = resolve(process.argv[++i]);
  else if (a === '--rounds') rounds = Number(process.argv[++i]);
  else if (a === '--settle') settle = Number(process.argv[++i]);
  else sites.push(resolve(a));
}
if (sites.length === 0) sites.push(resolve('build/web/site'));
if (!(seconds > 0)) throw new Error('--seconds takes a positive number');
if (!(Number.isInteger(rounds) && rounds > 0)) throw new Error('--rounds takes a whole number above 0');
if (shots) mkdirSync(shots, { recursive: true });

const presets = [{ preset: 1, memoryGb: 0.5 }, { preset: 2, memoryGb: 4 }];

// Frames the page draws in `ms` of its own time, per second (requestAnimationFrame callbacks,
// one per game frame).
function countFrames(page, ms) {
  return page.evaluate((span) => new Promise((done) => {
    let n = 0;
    const t0 = performance.now();
    const step = (t) => {
      if (t - t0 >= span) return done(n * 1000 / (t - t0));
      ++n;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }), ms);
}

// The world's resolution as the page last set it: "1.5x" or "2x 4 samples".
function resolution(page) {
  return page.evaluate(() => {
    const r = Module.tapdriftWorldResolution;
    return r ? `${r.ratio}x${r.samples > 1 ? ` ${r.samples} samples` : ''}` : '?';
  });
}

// Whether the run is over: its Retry button is up.
function ended(page) {
  return page.evaluate(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
    .some((e) => e.button === 'Retry_btn'));
}

// One measurement of a site at a preset: {canvas, menu, run, ended} (frames per second).
async function measure(browser, url, name, { memoryGb }) {
  const context = await browser.newContext(phone(390, 844, 3));
  await context.addInitScript((gb) => {
    Object.defineProperty(Navigator.prototype, 'deviceMemory', { get: () => gb, configurable: true });
  }, memoryGb);
  try {
    const { page, errors, started } = await open(context, url + '?seed=1&mute&ads=off');
    await within(started, 'the game starts');
    await until(page, 'time', 'Number(v) >= 1', 'a second of the menu');
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return `${c.width}x${c.height}`;
    });
    await countFrames(page, settle * 1000);  // the world's resolution settles meanwhile
    const menu = await countFrames(page, seconds * 1000);
    const menuResolution = await resolution(page);
    if (shots) await page.screenshot({ path: join(shots, `${name}-menu.png`) });
    await page.touchscreen.tap(195, 422);
    await until(page, 'Menu_Ui.StartgameBool', 'v === "true"', 'a touch starts the run');
    const run = await countFrames(page, Math.min(seconds, 1.5) * 1000);
    const runResolution = await resolution(page);
    const over = await ended(page);
    if (shots) await page.screenshot({ path: join(shots, `${name}-run.png`) });
    if (errors.length) throw new Error(`${name}: the page reported ${errors.join(' | ')}`);
    return { canvas, menu, run, over, menuResolution, runResolution };
  } finally {
    await context.close();
  }
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];

// The sites take turns within each round, so that a machine busy for a while slows them alike.
const servers = await Promise.all(sites.map((site) => serve(site)));
const results = new Map();
const browser = await launchBrowser();
try {
  for (let round = 1; round <= rounds; ++round) {
    for (const [i, site] of sites.entries()) {
      for (const p of presets) {
        const name = `site${i + 1}-preset${p.preset}`;
        const r = await measure(browser, servers[i].url, name, p);
        console.log(`round ${round} ${site} preset ${p.preset}: canvas ${r.canvas}, menu ${r.menu.toFixed(1)} fps ` +
          `(world ${r.menuResolution}), run ${r.run.toFixed(1)} fps (world ${r.runResolution})` +
          `${r.over ? ' (the run ended while counted)' : ''}`);
        if (!results.has(name)) results.set(name, { site, preset: p.preset, canvas: r.canvas, menu: [], run: [] });
        results.get(name).menu.push(r.menu);
        results.get(name).run.push(r.run);
      }
    }
  }
  for (const r of results.values()) {
    console.log(`median of ${rounds}: ${r.site} preset ${r.preset}: canvas ${r.canvas}, ` +
      `menu ${median(r.menu).toFixed(1)} fps, run ${median(r.run).toFixed(1)} fps`);
  }
} finally {
  await browser.close();
  for (const s of servers) s.server.close();
}
