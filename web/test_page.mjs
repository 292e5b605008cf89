// What the browser tests share: the served page (build/web/site), Debian's Chromium with WebGL 2
// drawn by SwiftShader, and ways to look into the running game.
// TAPDRIFT_WEB_SITE: the served page (default build/web/site); TAPDRIFT_WEB_SHOTS: where the
// screenshots go (default build/web/screenshots); CHROMIUM: the browser (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const siteDir = resolve(process.env.TAPDRIFT_WEB_SITE || join(here, '..', 'build', 'web', 'site'));
export const shotDir = resolve(process.env.TAPDRIFT_WEB_SHOTS || join(here, '..', 'build', 'web', 'screenshots'));
// Frames take longer under SwiftShader than on a phone: waits are generous, and wait for game
// time or frames, never for wall-clock time.
export const kWaitMs = 60000;

const kLaunch = {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  // WebGL 2 without a GPU: ANGLE over SwiftShader, which Chromium allows only when asked.
  args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
};

export function launchBrowser() {
  return chromium.launch(kLaunch);
}

// A browser with a profile in `dir` (not a private window), as one context.
export function launchPersistent(dir, options) {
  return chromium.launchPersistentContext(dir, { ...kLaunch, ...options });
}

export const phone = (width, height, deviceScaleFactor = 2) =>
  ({ viewport: { width, height }, deviceScaleFactor, hasTouch: true, isMobile: true });

// A page of `context` at `address` that records every error it reports; `started` resolves once
// the page says the game started (that needs no call into the page, and every such call counts
// as a user gesture in Chromium). `waitUntil`: as page.goto takes it ('commit' for a page that may
// load itself again before its content is in).
export async function open(context, address, waitUntil = 'domcontentloaded') {
  const page = await context.newPage();
  const errors = [];
  let resolveStarted;
  const started = new Promise((done) => { resolveStarted = done; });
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
    if (m.text() === 'Tapdrift started') resolveStarted();
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(address, { waitUntil });
  return { page, errors, started };
}

export async function within(promise, what) {
  let timer;
  const late = new Promise((_, fail) => { timer = setTimeout(() => fail(new Error(`${what}: timed out`)), kWaitMs); });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// A NAME of the simulator's console read in the running game (docs/sim.md), as text.
export function read(page, name) {
  return page.evaluate((n) => Module.ccall('tapdrift_read', 'string', ['string'], [n]), name);
}

export async function until(page, name, test, what) {
  try {
    await page.waitForFunction(
      ([n, src]) => window.Module && Module.ccall &&
        new Function('v', 'return ' + src)(Module.ccall('tapdrift_read', 'string', ['string'], [n])),
      [name, test], { timeout: kWaitMs, polling: 50 });
  } catch (e) {
    assert.fail(`${what}: ${name} is still ${await read(page, name).catch(() => '?')} (${e.message.split('\n')[0]})`);
  }
}

export async function frames(page, n) {
  const from = Number(await read(page, 'frame'));
  await until(page, 'frame', `Number(v) >= ${from + n}`, `${n} frames`);
}

// The user interface as the game reports it: [{name, kind, text, button, x, y, w, h}] in CSS
// pixels of the page (the canvas's own offset added).
export async function uiRects(page) {
  return page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return JSON.parse(Module.ccall('tapdrift_ui_rects', 'string', [], []))
      .map((e) => ({ ...e, x: e.x + r.x, y: e.y + r.y }));
  });
}

export function audioStates(page) {
  return page.evaluate(() => Module.tapdriftSoundStates());
}

// The page as the browser shows it when the player switches to another app, and back.
export function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// A program run to its end from the project's folder: its exit status and what it printed.
export function runProgram(file, args) {
  return new Promise((done) => {
    execFile(file, args, { cwd: resolve(here, '..'), maxBuffer: 16 << 20 }, (error, stdout, stderr) => {
      done({ status: error ? error.code : 0, stdout, stderr });
    });
  });
}

// `tapdrift serve` (the program `native`) on a free port of loopback with its data in `dataDir`;
// resolves with the child and its address once it accepts.
export function startBoard(native, dataDir) {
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
