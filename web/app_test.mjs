// The game as a phone app, in Debian's Chromium headless: what it downloads (compressed, cached,
// and what a slow phone network makes of it), that it installs and starts offline, that a new
// build waits for the next start, and that it survives interruptions: the WebGL context lost and
// given back mid-run, the page hidden mid-run, the phone turned sideways (web/interruption_test.mjs
// plays whole runs under them). And the layout at the
// sizes of real phones, checked on the rectangles the game reports, not only on pixels.
//
//   node --test web/app_test.mjs          (scripts/web.sh builds the page and runs this)
// TAPDRIFT_WEB_BASELINE: a folder with an older build's page (index.html, tapdrift.js, .wasm,
// .data) to measure beside this one.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { serve } from './static_server.mjs';
import { audioStates, frames, kWaitMs, launchBrowser, launchPersistent, open, phone, read, setHidden, shotDir, siteDir, uiRects, until, within }
  from './test_page.mjs';

let server, url, browser;

before(async () => {
  for (const f of ['index.html', 'sw.js', 'manifest.webmanifest']) {
    readFileSync(join(siteDir, f));  // throws with the missing file's name: build the web preset first
  }
  mkdirSync(shotDir, { recursive: true });
  ({ server, url } = await serve(siteDir));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

const hashed = (ext) => readdirSync(siteDir).find((f) => new RegExp(`^tapdrift\\.[0-9a-f]{10}\\.${ext}$`).test(f));

test('the server sends precompressed files, validators and 304s, and caches hashed names for long', async () => {
  const wasm = hashed('wasm');
  assert.ok(wasm, 'the site has a hashed tapdrift.*.wasm');
  const cases = [
    { path: '', accept: 'gzip, deflate, br', encoding: 'br', file: 'index.html', cache: /no-cache/ },
    { path: wasm, accept: 'gzip, deflate, br', encoding: 'br', file: wasm, cache: /max-age=31536000, immutable/ },
    { path: wasm, accept: 'gzip', encoding: 'gzip', file: wasm, cache: /immutable/ },
    { path: 'sw.js', accept: '', encoding: null, file: 'sw.js', cache: /no-cache/ },
  ];
  for (const c of cases) {
    const res = await fetch(url + c.path, { headers: { 'Accept-Encoding': c.accept } });
    assert.equal(res.status, 200, c.path);
    assert.equal(res.headers.get('content-encoding'), c.encoding, `${c.path} with ${c.accept || 'no encoding'}`);
    assert.match(res.headers.get('cache-control'), c.cache, c.path);
    // Node's fetch decodes what it asked for: the bytes are the file's either way.
    assert.deepEqual(Buffer.from(await res.arrayBuffer()), readFileSync(join(siteDir, c.file)), `${c.path} content`);
    const etag = res.headers.get('etag'), modified = res.headers.get('last-modified');
    assert.ok(etag && modified, `${c.path} has an ETag and a Last-Modified date`);
    for (const headers of [{ 'If-None-Match': etag }, { 'If-Modified-Since': modified }]) {
      const again = await fetch(url + c.path, { headers: { 'Accept-Encoding': c.accept, ...headers } });
      assert.equal(again.status, 304, `${c.path} with ${Object.keys(headers)[0]}`);
      assert.equal((await again.arrayBuffer()).byteLength, 0);
    }
    const changed = await fetch(url + c.path, { headers: { 'Accept-Encoding': c.accept, 'If-None-Match': '"old"' } });
    assert.equal(changed.status, 200, `${c.path} with another ETag is sent whole`);
  }
  // The precompressed copies hold the very same bytes.
  for (const f of ['index.html', wasm, hashed('data'), hashed('js')]) {
    const plain = readFileSync(join(siteDir, f));
    assert.deepEqual(brotliDecompressSync(readFileSync(join(siteDir, f + '.br'))), plain, f + '.br');
    assert.deepEqual(gunzipSync(readFileSync(join(siteDir, f + '.gz'))), plain, f + '.gz');
  }
  for (const path of ['%2e%2e/%2e%2e/CMakeLists.txt', '..%2f..%2fCMakeLists.txt']) {
    const res = await fetch(url + path);
    assert.ok(res.status === 403 || res.status === 404, `${path}: ${res.status}`);
  }
});

// Everything a first visit downloads, in bytes on the wire, and the time to the first drawn
// frame, on a phone network of 10 Mbit/s with 40 ms of latency.
async function firstVisit(root) {
  const { server: s, url: address } = await serve(root);
  const context = await browser.newContext(phone(390, 844, 3));
  try {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions',
      { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
    let bytes = 0;
    cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
    // Every text the loading screen shows, as it shows it.
    await page.addInitScript(() => {
      window.tapdriftLoading = [];
      new MutationObserver(() => {
        const t = document.getElementById('status')?.textContent;
        if (t && t !== window.tapdriftLoading.at(-1)) window.tapdriftLoading.push(t);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    const started = new Promise((done) => page.on('console', (m) => { if (m.text() === 'Tapdrift started') done(); }));
    const t0 = Date.now();
    await page.goto(address + '?seed=1&mute', { waitUntil: 'commit' });
    await within(started, 'the game starts on a slow network');
    const ms = Date.now() - t0;
    const loading = await page.evaluate(() => window.tapdriftLoading);
    return { bytes, ms, loading };
  } finally {
    await context.close();
    s.close();
  }
}

test('a first visit at 10 Mbit/s and 40 ms: what it downloads, compressed, and when the first frame shows', async () => {
  const now = await firstVisit(siteDir);
  console.log(`first visit: ${(now.bytes / 1024).toFixed(0)} KB on the wire, first frame after ${(now.ms / 1000).toFixed(2)} s`);
  console.log('  (the build of 3635ece, measured the same way: 3.64 MB uncompressed, first frame after 3.6 s (median))');
  const baseline = process.env.TAPDRIFT_WEB_BASELINE;
  if (baseline && existsSync(join(baseline, 'index.html'))) {
    const then = await firstVisit(baseline);
    console.log(`  baseline ${baseline}: ${(then.bytes / 1024).toFixed(0)} KB, first frame after ${(then.ms / 1000).toFixed(2)} s`);
  }
  // The page, program, WebAssembly and data come to about 400 KB with brotli: a first visit that
  // grows past 420 KB has taken something on that a phone pays for (bench/web_first_visit.mjs).
  assert.ok(now.bytes < 420 * 1024, `a first visit downloads ${now.bytes} bytes`);
  // The loading bar counts every file: it climbs through many steps to 100%.
  const percents = now.loading.map((t) => /LOADING… (\d+)%/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
  assert.ok(percents.length >= 5, `the loading bar showed ${JSON.stringify(now.loading)}`);
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the bar never goes back');
  assert.equal(percents.at(-1), 100);
});

async function workerState(page) {
  return page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return r ? { active: r.active?.state ?? null, waiting: r.waiting?.state ?? null, controlled: !!navigator.serviceWorker.controller } : null;
  });
}

test('the game installs as an app, starts offline on a second visit, and a new build waits for the next start', async () => {
  // A copy of the site, so that a "new build" can be served from it.
  const root = mkdtempSync(join(tmpdir(), 'tapdrift-site-'));
  cpSync(siteDir, root, { recursive: true });
  const { server: s, url: address } = await serve(root);
  // A profile of its own: Chromium installs nothing from a private (incognito) window.
  const profile = mkdtempSync(join(tmpdir(), 'tapdrift-profile-'));
  const context = await launchPersistent(profile, phone(390, 844));
  try {
    let { page, errors, started } = await open(context, address + '?seed=1');
    await within(started, 'the game starts');
    await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistration())?.active?.state === 'activated',
      null, { timeout: kWaitMs });

    const manifest = await (await fetch(address + 'manifest.webmanifest')).json();
    assert.equal(manifest.name, 'Tapdrift');
    assert.equal(manifest.orientation, 'portrait');
    assert.match(manifest.display, /^(standalone|fullscreen)$/);
    assert.equal(manifest.theme_color, '#8fd3f4');
    for (const icon of manifest.icons) {
      const png = Buffer.from(await (await fetch(address + icon.src)).arrayBuffer());
      const [w, h] = icon.sizes.split('x').map(Number);
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [w, h], `${icon.src} is ${icon.sizes}`);
    }
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);

    // A new build on the server: its worker installs beside the running game and waits.
    const page2 = readFileSync(join(root, 'index.html'), 'utf8').replace('<title>Tapdrift</title>', '<title>Tapdrift 2</title>');
    writeFileSync(join(root, 'index.html'), page2);
    writeFileSync(join(root, 'sw.js'), readFileSync(join(root, 'sw.js'), 'utf8').replace(/const kVersion = "/, 'const kVersion = "2'));
    for (const f of ['index.html', 'sw.js']) for (const z of ['.br', '.gz']) rmSync(join(root, f + z));
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.waitForFunction(async () => (await navigator.serviceWorker.getRegistration())?.waiting?.state === 'installed',
      null, { timeout: kWaitMs });
    assert.equal(await page.title(), 'Tapdrift', 'the running game is still the old build');
    await frames(page, 5);
    assert.deepEqual(errors, []);
    // The next start is the new build.
    await page.close();
    ({ page, errors, started } = await open(context, address + '?seed=1', 'commit'));
    await within(started, 'the game starts again');
    assert.equal(await page.title(), 'Tapdrift 2');
    const caches = await page.evaluate(() => caches.keys());
    assert.equal(caches.length, 1, `one build kept: ${caches}`);
    assert.deepEqual(errors, []);
    // The second visit, with no network at all.
    await context.setOffline(true);
    let again = new Promise((done) => page.on('console', (m) => { if (m.text() === 'Tapdrift started') done(); }));
    await page.reload({ waitUntil: 'domcontentloaded' });
    await within(again, 'the game starts offline');
    await frames(page, 10);
    assert.deepEqual(await workerState(page), { active: 'activated', waiting: null, controlled: true });
    await context.setOffline(false);
    assert.deepEqual(errors, []);

  } finally {
    await context.close();
    s.close();
    rmSync(root, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  }
});

// A run under way on a phone, `seconds` in, with its sound started by the touch. Nobody steers
// it: it ends on its own at the first bend, a few seconds in.
async function startRun(context, seconds = 0.3) {
  const { page, errors, started } = await open(context, url + '?seed=1');
  await within(started, 'the game starts');
  await until(page, 'time', 'Number(v) >= 1', 'a second of the menu');
  await page.touchscreen.tap(195, 422);
  await until(page, 'Menu_Ui.StartgameBool', 'v === "true"', 'a touch starts the run');
  const t = Number(await read(page, 'time'));
  await until(page, 'time', `Number(v) >= ${t + seconds}`, 'the run goes on');
  await page.evaluate(() => { window.tapdriftSamePage = true; });
  return { page, errors };
}

test('a context lost mid-run pauses the game, says so, and comes back without a reload, waiting for the player', async () => {
  // Three device pixels per CSS pixel: the world is drawn smaller than the canvas, through a
  // target of the renderer's own that the restore must make again.
  const context = await browser.newContext(phone(390, 844, 3));
  try {
    const { page, errors } = await startRun(context, 0.05);
    const lives = await read(page, 'pref:LifeCounter');
    await page.evaluate(() => {
      window.tapdriftLose = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
      window.tapdriftLose.loseContext();
    });
    await page.waitForFunction(() => /PAUSED/.test(document.getElementById('status').textContent) &&
      !document.getElementById('status').classList.contains('hidden'), null, { timeout: kWaitMs });
    const [time, frame] = [await read(page, 'time'), await read(page, 'frame')];
    assert.equal(await read(page, 'pref:LifeCounter'), lives);
    // Wall-clock time passes; the game's does not, and no frame runs (no ad, no lost run).
    await page.waitForTimeout(1500);
    assert.deepEqual([await read(page, 'time'), await read(page, 'frame')], [time, frame]);
    await page.screenshot({ path: join(shotDir, 'phone_context_lost.png') });

    await page.evaluate(() => window.tapdriftLose.restoreContext());
    // The picture is back with the run where it was, on hold until the player goes on.
    await page.waitForFunction(() => document.getElementById('status').classList.contains('hidden'), null,
      { timeout: kWaitMs });
    await page.evaluate(() => new Promise((done) => {
      let n = 10;
      const step = () => (--n <= 0 ? done() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }));
    assert.deepEqual([await read(page, 'Menu_Ui.StartgameBool'), await read(page, 'pref:LifeCounter'),
      await read(page, 'ads:showing'), await read(page, 'app:paused')], ['true', lives, 'null', 'true'],
    'the run and the lives are as they were, no ad, and the run waits');
    assert.deepEqual([await read(page, 'time'), await read(page, 'frame')], [time, frame], 'nothing moved');
    // (Nobody steers the run once it goes on, so it soon ends on its own after that.)
    const go = (await uiRects(page)).find((e) => e.button === 'pause_go_on');
    assert.ok(go, 'the pause has a button to go on');
    await page.touchscreen.tap(go.x + go.w / 2, go.y + go.h / 2);
    await frames(page, 3);
    assert.ok(Number(await read(page, 'time')) > Number(time), 'the run carries on');
    assert.equal(await page.evaluate(() => window.tapdriftSamePage), true, 'the page was not reloaded');
    // Drawn again (by then the unsteered run may have ended and an ad be up): not a black canvas.
    const shot = await page.screenshot({ path: join(shotDir, 'phone_context_restored.png') });
    const lit = await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, img.width, img.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) n += d[i] + d[i + 1] + d[i + 2] > 150;
      return n / (d.length / 4);
    }, shot.toString('base64'));
    assert.ok(lit > 0.3, `after the restore ${(100 * lit).toFixed(1)}% of the picture is lit`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a page hidden mid-run, or turned sideways, puts the run on hold under the pause and holds the sound', async () => {
  const context = await browser.newContext(phone(390, 844));
  try {
    const { page, errors } = await startRun(context);
    assert.deepEqual(await audioStates(page), ['running']);
    await setHidden(page, true);
    // On hold at once, inside the event: the page may get no frame before it is hidden. Frozen
    // next, as a phone does to a page left in the background: nothing toggles.
    assert.equal(await read(page, 'app:paused'), 'true');
    await page.evaluate(() => document.dispatchEvent(new Event('freeze')));
    assert.equal(await read(page, 'app:paused'), 'true', 'a second interruption changes nothing');
    assert.equal(await read(page, 'Menu_Ui.ExitPanel.active'), 'false', 'the quit question is not the pause');
    await page.waitForFunction(() => Module.tapdriftSoundStates().every((s) => s === 'suspended'), null,
      { timeout: kWaitMs });
    const time = await read(page, 'time');
    await setHidden(page, false);
    await page.evaluate(() => new Promise((done) => {
      let n = 20;
      const step = () => (--n <= 0 ? done() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }));
    assert.equal(await read(page, 'time'), time, 'nothing moves until the player chooses');
    assert.deepEqual(await audioStates(page), ['suspended'], 'the sound waits for the player too');
    assert.equal(await read(page, 'Menu_Ui.StartgameBool'), 'true', 'the run is still there');
    await page.screenshot({ path: join(shotDir, 'phone_hidden_paused.png') });

    // The player goes on, then turns the phone sideways: on hold again, and asked to turn it back.
    const resume = (await uiRects(page)).find((e) => e.button === 'pause_go_on');
    assert.ok(resume, 'the pause has a button to go on');
    await page.touchscreen.tap(resume.x + resume.w / 2, resume.y + resume.h / 2);
    await until(page, 'app:paused', 'v === "false"', 'the run goes on');
    await page.waitForFunction(() => Module.tapdriftSoundStates().every((s) => s === 'running'), null,
      { timeout: kWaitMs });
    await page.setViewportSize({ width: 844, height: 390 });
    await until(page, 'app:paused', 'v === "true"', 'turning the phone pauses the run');
    assert.equal(await page.locator('#turn').isVisible(), true);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Overlaps between the things a player reads or touches: each button (all its parts together),
// the lives (heart and count), the refill clock, the two level bubbles and the progress bar.
// The settings drawer's panel is a part of the gear's button that holds the drawer's buttons.
const kHud = { heart: 'lives', Life: 'lives', timeText: 'clock', cur_lvl_txt: 'current level', nxt_lvl_txt: 'next level',
  progress_track: 'progress', progress_anim: 'progress', options_drawer: 'settings drawer' };
const kHolds = { 'settings drawer': ['button Music', 'button Sound'] };
function controls(rects) {
  const groups = new Map();
  for (const e of rects) {
    const key = kHud[e.name] ?? (e.button ? `button ${e.button}` : undefined);
    if (!key || e.w <= 0 || e.h <= 0) continue;
    const g = groups.get(key);
    if (!g) {
      groups.set(key, { name: key, x0: e.x, y0: e.y, x1: e.x + e.w, y1: e.y + e.h });
    } else {
      Object.assign(g, { x0: Math.min(g.x0, e.x), y0: Math.min(g.y0, e.y), x1: Math.max(g.x1, e.x + e.w),
        y1: Math.max(g.y1, e.y + e.h) });
    }
  }
  return [...groups.values()];
}
function overlaps(groups) {
  const found = [];
  for (let i = 0; i < groups.length; ++i) {
    for (let j = i + 1; j < groups.length; ++j) {
      const a = groups[i], b = groups[j];
      if (kHolds[a.name]?.includes(b.name) || kHolds[b.name]?.includes(a.name)) continue;
      const w = Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0), h = Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0);
      if (w > 0.5 && h > 0.5) found.push(`${a.name} and ${b.name} (${w.toFixed(1)} x ${h.toFixed(1)} px)`);
    }
  }
  return found;
}

test('at every phone size the clock, level bubbles, lives and controls stay apart, and sideways asks to turn', async () => {
  // At 0 lives, so the refill clock shows: a fresh player's one life, lost by a run nobody steers.
  const context = await browser.newContext(phone(320, 568));
  await context.addInitScript(() => {
    if (!sessionStorage.getItem('tapdrift-test')) {
      sessionStorage.setItem('tapdrift-test', '1');
      localStorage.setItem('tapdrift.prefs', 'tapdrift-prefs 1\nLifeCounter=0\nfrsply=1\nend\n');
    }
  });
  try {
    const { page, errors, started } = await open(context, url + '?seed=1&ads=off');
    await within(started, 'the game starts');
    await until(page, 'time', 'Number(v) >= 1', 'a second of the menu');
    // The one-minute clock gives the life back on a slow machine before every size is seen: then
    // that life is lost again the same way.
    const loseTheLastLife = async (w, h) => {
      await page.touchscreen.tap(w / 2, h / 2);
      await until(page, 'pref:LifeCounter', 'v === "0"', 'the unsteered run is lost');
      const retry = await page.waitForFunction(() => JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
        .find((e) => e.button === 'Retry_btn'), null, { timeout: kWaitMs });
      const r = await retry.jsonValue();
      await page.touchscreen.tap(r.x + r.w / 2, r.y + r.h / 2);
      await until(page, 'Menu_Ui.StartgameBool', 'v === "false"', 'RETRY goes back to the menu');
      await until(page, 'Timer.timeText.enabled', 'v === "true"', 'the refill clock shows at 0 lives');
      // The menu comes back under the loading cover, which takes every touch until the track is built.
      await page.waitForFunction(() => !JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
        .some((e) => e.name === 'loading_panel'), null, { timeout: kWaitMs });
    };
    await loseTheLastLife(320, 568);

    for (const [w, h, scale] of [[320, 568, 2], [360, 800, 2], [390, 844, 3], [430, 932, 3]]) {
      await page.setViewportSize({ width: w, height: h });
      await frames(page, 3);
      if (await read(page, 'Timer.timeText.enabled') !== 'true') await loseTheLastLife(w, h);
      const name = `layout_${w}x${h}`;
      await page.screenshot({ path: join(shotDir, `${name}.png`) });
      const menu = controls(await uiRects(page));
      for (const needed of ['lives', 'clock', 'current level', 'next level', 'button play_btn', 'button Options_btn'])
        assert.ok(menu.some((g) => g.name === needed), `${name}: ${needed} is shown`);
      assert.deepEqual(overlaps(menu), [], `${name}: overlapping`);
      for (const g of menu) {
        assert.ok(g.x0 >= 0 && g.y0 >= 0 && g.x1 <= w && g.y1 <= h, `${name}: ${g.name} lies on the screen`);
        if (g.name.startsWith('button')) {
          assert.ok(g.x1 - g.x0 >= 44 && g.y1 - g.y0 >= 44, `${name}: ${g.name} is ${(g.x1 - g.x0).toFixed(0)} px wide`);
        }
      }
      // The settings drawer open: its buttons keep clear of everything else, TAP TO PLAY included.
      const gear = menu.find((g) => g.name === 'button Options_btn');
      await page.touchscreen.tap((gear.x0 + gear.x1) / 2, (gear.y0 + gear.y1) / 2);
      await until(page, 'Menu_Ui.options_open', 'v === "1"', `${name}: the drawer opens`);
      await frames(page, 40);
      await page.screenshot({ path: join(shotDir, `${name}_settings.png`) });
      assert.deepEqual(overlaps(controls(await uiRects(page))), [], `${name} with the settings open: overlapping`);
      await page.touchscreen.tap((gear.x0 + gear.x1) / 2, (gear.y0 + gear.y1) / 2);
      await until(page, 'Menu_Ui.options_open', 'v === "0"', `${name}: the drawer closes`);
      await frames(page, 40);
    }

    // Sideways: the page asks to turn the phone upright, over the whole screen.
    await page.setViewportSize({ width: 844, height: 390 });
    await frames(page, 3);
    await page.screenshot({ path: join(shotDir, 'layout_844x390.png') });
    const turn = await page.locator('#turn').boundingBox();
    assert.deepEqual(turn, { x: 0, y: 0, width: 844, height: 390 });
    assert.match(await page.locator('#turn').textContent(), /TURN YOUR PHONE/);
    assert.deepEqual(overlaps(controls(await uiRects(page))), [], 'sideways: overlapping');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('at every phone size the loss\'s sticker keeps to one line inside its pill, clear of the score', async () => {
  const inside = (a, b) => a.x >= b.x - 0.5 && a.y >= b.y - 0.5 && a.x + a.w <= b.x + b.w + 0.5 && a.y + a.h <= b.y + b.h + 0.5;
  const apart = (a, b) => a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
  for (const [w, h, scale] of [[320, 568, 2], [360, 800, 2], [390, 844, 3], [430, 932, 3]]) {
    const name = `sticker_${w}x${h}`;
    const context = await browser.newContext(phone(w, h, scale));
    try {
      const { page, errors, started } = await open(context, url + '?seed=1&mute&ads=off');
      await within(started, 'the game starts');
      await until(page, 'time', 'Number(v) >= 1', 'a second of the menu');
      await page.touchscreen.tap(w / 2, h / 2);
      // A fresh player's first run beats the total record of nothing: the sticker says "OH! NO".
      await until(page, 'PathGenerator.emoji_txt.text', 'v === \'"OH! NO"\'', `${name}: the unsteered run is lost`);
      // Every frame of the sticker's life: it scales in, stands, and fades out (1.2 s).
      const samples = [];
      let shot = false;
      for (let i = 0; i < 400 && (await read(page, 'PathGenerator.emoji_animator.state')) !== '"Emoji_idle"'; ++i) {
        samples.push(await uiRects(page));
        if (!shot && Number(await read(page, 'PathGenerator.emoji_canvas.alpha')) >= 0.99) {
          await page.screenshot({ path: join(shotDir, `${name}.png`) });
          shot = true;
        }
        await frames(page, 1);
      }
      for (const rects of samples) {
        const pill = rects.find((e) => e.name === 'emoji_txt' && e.kind === 'image');
        const word = rects.find((e) => e.name === 'emoji_txt' && e.kind === 'text');
        if (!pill || !word) continue;  // not faded in yet
        assert.ok(inside(word, pill), `${name}: the word ${JSON.stringify(word)} lies in its pill ${JSON.stringify(pill)}`);
        assert.ok(word.h < pill.h, `${name}: the word keeps to one line`);
        assert.ok(pill.x >= 0 && pill.y >= 0 && pill.x + pill.w <= w, `${name}: the pill lies on the screen`);
        for (const other of ['Retry_current_Score_txt', 'Retry_best_Score_txt']) {
          const r = rects.find((e) => e.name === other);
          if (r) assert.ok(apart(pill, r), `${name}: the sticker ${JSON.stringify(pill)} is clear of ${other} ${JSON.stringify(r)}`);
        }
      }
      assert.ok(samples.some((rects) => rects.some((e) => e.name === 'emoji_txt' && e.kind === 'text')),
        `${name}: the sticker was seen`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});
