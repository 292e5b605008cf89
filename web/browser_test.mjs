// The game in a real browser: Debian's Chromium, headless, with WebGL 2 drawn by SwiftShader,
// driven by Playwright on the served page (build/web/site) from the loopback address. It plays
// as a person would — a phone held upright and a desktop browser — and looks at what the page
// shows: the menu (TAP TO PLAY over the red track on a light blue sky) until a touch or a click
// starts the run, sharp pixels on a high-DPI screen, a canvas that follows the window, the
// settings button where it is drawn, the back key and the browser's back gesture, leaving the
// page when the game quits, sound that starts with the first touch, preferences that reach the
// next visit through localStorage, and two tabs that share them.
//
//   node --test web/browser_test.mjs          (scripts/web.sh builds the page and runs this)
// TAPDRIFT_WEB_SITE: the served page (default build/web/site); TAPDRIFT_WEB_SHOTS: where the
// screenshots go (default build/web/screenshots); CHROMIUM: the browser (default /usr/bin/chromium).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { serve } from './static_server.mjs';
import { audioStates, frames, kWaitMs, launchBrowser, open as openPage, read, shotDir, siteDir as pageDir, until, within }
  from './test_page.mjs';

let server, url, browser;

before(async () => {
  for (const f of ['index.html', 'sw.js', 'manifest.webmanifest']) {
    readFileSync(join(pageDir, f));  // throws with the missing file's name: build the web preset first
  }
  mkdirSync(shotDir, { recursive: true });
  ({ server, url } = await serve(pageDir));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

const open = (context, query = '?seed=1') => openPage(context, url + query);

function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { x: r.x, y: r.y, cssWidth: r.width, cssHeight: r.height, width: c.width, height: c.height,
      ratio: devicePixelRatio };
  });
}

// Colour counts of a PNG, decoded by the browser itself.
async function analyse(png) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const { data, width, height } = g.getImageData(0, 0, img.width, img.height);
      const colours = new Set();
      let sky = 0, topPixels = 0, red = 0, orange = 0, purple = 0, px = 0, py = 0, bright = 0, bx = 0, by = 0;
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const i = 4 * (y * width + x);
          const r = data[i], gr = data[i + 1], b = data[i + 2];
          colours.add((r >> 3) << 10 | (gr >> 3) << 5 | (b >> 3));
          if (y < height / 8) {
            ++topPixels;
            if (b > 200 && b > r + 40 && gr > r) ++sky;  // light blue
          }
          if (r > 180 && gr < 90 && b < 90) ++red;
          if (r > 200 && gr > 50 && gr < 110 && b > 60 && b < 120) {
            ++bright;
            bx += x;
            by += y;
          }
          // The deep orange of the TAP TO PLAY button (white letters read on it), not the track's red.
          if (r > 140 && gr > 50 && gr < 110 && b < 25 && r > 1.8 * gr) ++orange;
          // The settings button: a violet disc in the bottom-left quarter.
          if (x < width / 2 && y > height / 2 && b > 180 && gr < r && r > 80 && r < 170) {
            ++purple;
            px += x;
            py += y;
          }
        }
      }
      return { width, height, colours: colours.size, skyTop: sky / topPixels, red: red / (width * height),
        orange: orange / (width * height), pixels: Array.from(data),
        settings: purple > 100 ? { x: px / purple / width, y: py / purple / height } : null,
        brightRed: bright > 100 ? { x: bx / bright / width, y: by / bright / height } : null };
    }, png.toString('base64'));
  } finally {
    await page.close();
  }
}

function changedShare(a, b) {
  let changed = 0;
  for (let i = 0; i < a.pixels.length; i += 4) {
    const d = Math.abs(a.pixels[i] - b.pixels[i]) + Math.abs(a.pixels[i + 1] - b.pixels[i + 1]) +
      Math.abs(a.pixels[i + 2] - b.pixels[i + 2]);
    if (d > 48) ++changed;
  }
  return changed / (a.pixels.length / 4);
}

test('on a phone the menu shows until a touch starts the run, which is saved in localStorage', async () => {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  try {
    const { page, errors, started } = await open(context);
    await within(started, 'the game starts');
    assert.equal(await page.locator('#status').isVisible(), false);
    // The menu as the desktop's screenshots show it, once it has faded in.
    await until(page, 'time', 'Number(v) >= 1.5', 'a second and a half of the menu');

    // Sharp on a high-DPI screen: a drawing-buffer pixel for each device pixel, full screen.
    const box = await canvasBox(page);
    assert.deepEqual([box.cssWidth, box.cssHeight, box.width, box.height], [390, 844, 780, 1688]);

    const menuPng = await page.screenshot({ path: join(shotDir, 'phone_menu.png') });
    const menu = await analyse(menuPng);
    assert.ok(menu.colours > 200, `the menu has only ${menu.colours} colours`);
    assert.ok(menu.skyTop > 0.8, `the top of the menu is ${(100 * menu.skyTop).toFixed(1)}% light blue sky`);
    assert.ok(menu.red > 0.05, `the track covers ${(100 * menu.red).toFixed(1)}% of the menu`);
    assert.ok(menu.orange > 0.01, `the TAP TO PLAY button covers ${(100 * menu.orange).toFixed(2)}% of the menu`);
    assert.equal(await read(page, 'Menu_Ui.StartgameBool'), 'false');
    // Sound waits for a gesture (Chromium's autoplay rules, as on a phone).
    assert.deepEqual(await audioStates(page), ['suspended']);

    // A touch lands where it is drawn at two device pixels per CSS pixel: the settings button,
    // found by its colour in the screenshot, opens and closes the settings drawer.
    assert.ok(menu.settings, 'the settings button shows in the bottom-left corner');
    const gear = [box.x + menu.settings.x * box.cssWidth, box.y + menu.settings.y * box.cssHeight];
    await page.touchscreen.tap(...gear);
    await until(page, 'Menu_Ui.options_open', 'v === "1"', 'a touch on the settings button opens the drawer');
    await page.touchscreen.tap(...gear);
    await until(page, 'Menu_Ui.options_open', 'v === "0"', 'a second touch closes the drawer');
    assert.equal(await read(page, 'Menu_Ui.StartgameBool'), 'false');

    await page.touchscreen.tap(box.x + box.cssWidth / 2, box.y + box.cssHeight / 2);
    await until(page, 'Menu_Ui.StartgameBool', 'v === "true"', 'a touch at the centre starts the run');
    await until(page, 'pref:frsply', 'v === "1"', 'the first play is saved');
    const saved = await page.evaluate(() => localStorage.getItem('tapdrift.prefs'));
    assert.match(saved, /^tapdrift-prefs 1\n(.*\n)*frsply=1\n(.*\n)*end\n$/);
    assert.deepEqual(await audioStates(page), ['running']);

    // A quarter of a second into the run, well before the ball (steered by nobody) reaches the first
    // bend even when slow frames make the screenshot late.
    const startedAt = Number(await read(page, 'time'));
    await until(page, 'time', `Number(v) >= ${startedAt + 0.25}`, 'a quarter of a second of the run');
    const runPng = await page.screenshot({ path: join(shotDir, 'phone_run.png') });
    // On a machine so busy that SwiftShader draws a frame in a third of a second (the longest the
    // game counts), the screenshot may come after the ball's fall: the lose panel is up then, and
    // the run's own pixels cannot be looked at.
    const ended = Number(await read(page, 'object:Retry_menu.alpha')) > 0;
    const run = await analyse(runPng);
    assert.ok(changedShare(menu, run) > 0.05, 'the run looks different from the menu');
    if (ended) {
      console.log('note: the run ended before its screenshot (slow frames); its pixels are not checked');
    } else {
      assert.ok(run.orange < menu.orange / 4, 'the TAP TO PLAY button is gone');
      assert.ok(run.red > 0.05 && run.skyTop > 0.8, 'the run goes on along the track under the sky');
    }

    // The next visit reads what this one saved; the back key (Escape) pauses and asks to leave.
    const again = new Promise((done) => page.on('console', (m) => { if (m.text() === 'Tapdrift started') done(); }));
    await page.reload({ waitUntil: 'domcontentloaded' });
    await within(again, 'the game starts again');
    assert.equal(await read(page, 'pref:frsply'), '1');
    assert.equal(await read(page, 'Menu_Ui.StartgameBool'), 'false');
    assert.equal(await read(page, 'Menu_Ui.ExitPanel.active'), 'false');
    await until(page, 'time', 'Number(v) >= 1.5', 'the menu is up again');
    await page.keyboard.press('Escape');
    await until(page, 'Menu_Ui.ExitPanel.active', 'v === "true"', 'Escape opens the panel that asks to leave');
    assert.equal(await read(page, 'timeScale'), '0');
    await page.screenshot({ path: join(shotDir, 'phone_back.png') });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('two tabs keep each other\'s saves: a tab picks up what the other saved, and mends damage it finds', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 });
  try {
    const first = await open(context);
    await within(first.started, 'the first tab starts');
    const second = await open(context);
    await within(second.started, 'the second tab starts');
    await frames(first.page, 20);
    const box = await canvasBox(first.page);
    await first.page.mouse.click(box.x + box.cssWidth / 2, box.y + box.cssHeight / 2);
    await until(first.page, 'pref:frsply', 'v === "1"', 'the first tab saves the first play');
    await until(second.page, 'pref:frsply', 'v === "1"', 'the second tab takes in what the first saved');

    // Damage that still parses, made in the second tab: the first hears of it, mends the entry
    // from the generation before and tells the player.
    await second.page.evaluate(() => {
      const text = localStorage.getItem('tapdrift.prefs');
      localStorage.setItem('tapdrift.prefs', text.replace('\nfrsply=1\n', '\nfrsply=7\n'));
    });
    await until(first.page, 'object:"SaveNoticeCanvas/SaveNotice".active', 'v === "true"',
      'the first tab says that saved progress was restored');
    assert.equal(await read(first.page, 'pref:frsply'), '1');
    const mended = await first.page.evaluate(() => localStorage.getItem('tapdrift.prefs'));
    assert.match(mended, /\nfrsply=1\n/);
    assert.ok(await first.page.evaluate(() => localStorage.getItem('tapdrift.prefs.damaged-1') !== null));
    await first.page.screenshot({ path: join(shotDir, 'desktop_save_notice.png') });
    assert.deepEqual([...first.errors, ...second.errors], []);
  } finally {
    await context.close();
  }
});

test('in a desktop browser the canvas keeps a portrait shape, follows resizes, and takes clicks where they land', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 });
  try {
    const { page, errors, started } = await open(context);
    assert.match(await page.locator('#status').textContent(), /LOADING/);
    await within(started, 'the game starts');
    assert.equal(await page.locator('#status').isVisible(), false);
    await frames(page, 20);
    let box = await canvasBox(page);
    assert.deepEqual([box.cssWidth, box.cssHeight, box.width, box.height], [405, 720, 405, 720]);
    assert.equal(box.x, (1280 - 405) / 2);
    const menu = await analyse(await page.screenshot({ path: join(shotDir, 'desktop_menu.png') }));

    // A click on the settings button, found by its colour in the screenshot, opens the settings
    // drawer: the click reached that very place, not the game.
    assert.ok(menu.settings, 'the settings button shows in the bottom-left corner');
    const gear = [menu.settings.x * menu.width, menu.settings.y * menu.height];
    assert.equal(await read(page, 'Menu_Ui.options_open'), '0');
    await page.mouse.click(...gear);
    await until(page, 'Menu_Ui.options_open', 'v === "1"', 'a click on the settings button opens the drawer');
    assert.equal(await read(page, 'Menu_Ui.StartgameBool'), 'false');
    await frames(page, 30);
    await page.screenshot({ path: join(shotDir, 'desktop_settings.png') });
    await page.mouse.click(...gear);
    await until(page, 'Menu_Ui.options_open', 'v === "0"', 'a second click closes the drawer');

    // A window made taller and narrower: the drawing buffer follows within a few frames.
    await page.setViewportSize({ width: 500, height: 960 });
    await frames(page, 5);
    box = await canvasBox(page);
    assert.deepEqual([box.cssWidth, box.cssHeight, box.width, box.height], [500, 960, 500, 960]);

    await page.mouse.click(box.x + box.cssWidth / 2, box.y + box.cssHeight / 2);
    await until(page, 'Menu_Ui.StartgameBool', 'v === "true"', 'a click at the centre starts the run');

    // The browser's back gesture is the back key: the page stays, the game asks whether to leave.
    const address = page.url();
    await page.goBack();
    await until(page, 'Menu_Ui.ExitPanel.active', 'v === "true"', 'going back opens the panel that asks to leave');
    assert.equal(page.url(), address);
    // Its YES (the one bright red thing over the dimmed scene) quits, and quitting leaves the page.
    const panel = await analyse(await page.screenshot({ path: join(shotDir, 'desktop_leave.png') }));
    assert.ok(panel.brightRed, 'the panel shows its YES button');
    await page.mouse.click(panel.brightRed.x * panel.width, panel.brightRed.y * panel.height);
    await page.waitForURL('about:blank', { timeout: kWaitMs });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('on a desktop keyboard Space starts the run, W steers once however long it is held, and Escape asks to leave and then answers no', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 });
  try {
    const { page, errors, started } = await open(context);
    await within(started, 'the game starts');
    await until(page, 'time', 'Number(v) >= 1.5', 'the menu is up');
    await page.keyboard.press('Space');
    await until(page, 'Menu_Ui.StartgameBool', 'v === "true"', 'Space starts the run');

    // Held down: the browser repeats the key, the game turns once.
    const side = await read(page, 'Player.MoveBallLeftRight');
    await page.keyboard.down('w');
    await page.keyboard.down('w');
    await page.keyboard.down('w');
    await page.keyboard.up('w');
    await frames(page, 5);
    assert.notEqual(await read(page, 'Player.MoveBallLeftRight'), side, 'W turns the ball');
    await page.keyboard.press('ArrowUp');
    await frames(page, 5);
    assert.equal(await read(page, 'Player.MoveBallLeftRight'), side, 'the Up arrow turns it back');

    await page.keyboard.press('Escape');
    await until(page, 'Menu_Ui.ExitPanel.active', 'v === "true"', 'Escape opens the panel that asks to leave');
    assert.equal(await read(page, 'timeScale'), '0');
    await page.keyboard.press('Escape');
    await until(page, 'Menu_Ui.ExitPanel.active', 'v === "false"', 'a second Escape answers no');
    assert.equal(await read(page, 'timeScale'), '1');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
