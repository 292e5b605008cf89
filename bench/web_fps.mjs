// The page's frame rate as a phone of 390x844 CSS pixels at 3 device pixels per CSS pixel sees it,
// in headless Chromium (WebGL 2 over SwiftShader, so on the processor: the figures compare builds
// on one machine, they are not a phone's). For each graphics quality preset (chosen by the game from
// the device memory the browser reports: 0.5 GB gives preset 1, 4 GB preset 2) it measures the
// menu, then a run started by a touch, and prints frames per second with the canvas's size:
//
//   node bench/web_fps.mjs [SITE ...] [--seconds S] [--shots DIR]
//
// SITE: a staged page (default build/web/site; give an older build's site too to compare them).
// Screenshots are named siteN-presetP-menu.png and -run.png, N counting the sites from 1.
// --seconds: how long each figure is counted (default 3; a run nobody steers ends at its first
// bend, so its figure is counted over at most 2 s, and says so when the run ended meanwhile).
// A run's screenshot is taken after its count (a screenshot this large takes a while). --shots: where to save a screenshot of each
// menu and run (PNG), to look at. Run it by hand, on an otherwise quiet machine, with the
// playwright-core of web/ installed (bash scripts/web.sh does).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchBrowser, open, phone, until, within } from '../web/test_page.mjs';
import { serve } from '../web/static_server.mjs';

const sites = [];
let seconds = 3;
let shots = null;
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--seconds') seconds = Number(process.argv[++i]);
  else if (a === '--shots') shots = resolve(process.argv[++i]);
  else sites.push(resolve(a));
}
if (sites.length === 0) sites.push(resolve('build/web/site'));
if (!(seconds > 0)) throw new Error('--seconds takes a positive number');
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

// Whether the run is over: its Retry button is up.
function ended(page) {
  return page.evaluate(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
    .some((e) => e.button === 'Retry_btn'));
}

const browser = await launchBrowser();
try {
  for (const site of sites) {
    const { server, url } = await serve(site);
    try {
      for (const { preset, memoryGb } of presets) {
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
          await countFrames(page, 500);  // settles after the first frames
          const menu = await countFrames(page, seconds * 1000);
          const name = `site${sites.indexOf(site) + 1}-preset${preset}`;
          if (shots) await page.screenshot({ path: join(shots, `${name}-menu.png`) });
          await page.touchscreen.tap(195, 422);
          await until(page, 'Menu_Ui.StartgameBool', 'v === "true"', 'a touch starts the run');
          const run = await countFrames(page, Math.min(seconds, 2) * 1000);
          const still = !(await ended(page));
          if (shots) await page.screenshot({ path: join(shots, `${name}-run.png`) });
          console.log(`${site} preset ${preset}: canvas ${canvas}, menu ${menu.toFixed(1)} fps, ` +
            `run ${run.toFixed(1)} fps${still ? '' : ' (the run ended while counted)'}` +
            (errors.length ? `; page errors: ${errors.join(' | ')}` : ''));
        } finally {
          await context.close();
        }
      }
    } finally {
      server.close();
    }
  }
} finally {
  await browser.close();
}
