// A first visit to the page as a phone on a mobile network makes it (headless Chromium at
// 390x844@3, 10 Mbit/s down and up with 40 ms of latency, an empty cache): the bytes on the wire,
// each file's share, and the time from the address being opened to the game's first frame, with the
// processor at full speed and slowed four times.
//
//   node bench/web_first_visit.mjs [SITE ...] [--rounds N]
//
// SITE: a staged page (default build/web/site; give an older build's site too to compare them,
// the sites taking turns). Prints each round, then the medians. Run it by hand on a quiet machine
// with the playwright-core of web/ installed (bash scripts/web.sh does).
import { resolve } from 'node:path';
import { launchBrowser, phone, within } from '../web/test_page.mjs';
import { serve } from '../web/static_server.mjs';

const sites = [];
let rounds = 3;
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--rounds') rounds = Number(process.argv[++i]);
  else sites.push(resolve(a));
}
if (sites.length === 0) sites.push(resolve('build/web/site'));
if (!(Number.isInteger(rounds) && rounds > 0)) throw new Error('--rounds takes a whole number above 0');

// One visit: {bytes, files: {name: bytes}, ms}.
async function visit(browser, address, cpuSlowdown) {
  const context = await browser.newContext(phone(390, 844, 3));
  try {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions',
      { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
    if (cpuSlowdown > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuSlowdown });
    const urls = new Map();
    const files = {};
    let bytes = 0;
    cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, e.request.url));
    cdp.on('Network.loadingFinished', (e) => {
      bytes += e.encodedDataLength;
      const name = (urls.get(e.requestId) || '?').replace(/^.*\//, '').replace(/\?.*$/, '') || 'index.html';
      files[name] = (files[name] || 0) + e.encodedDataLength;
    });
    const started = new Promise((done) => page.on('console', (m) => { if (m.text() === 'Tapdrift started') done(); }));
    const t0 = Date.now();
    await page.goto(address + '?seed=1&mute&ads=off', { waitUntil: 'commit' });
    await within(started, 'the game starts');
    return { bytes, files, ms: Date.now() - t0 };
  } finally {
    await context.close();
  }
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];
const kb = (n) => (n / 1024).toFixed(1);

const servers = await Promise.all(sites.map((site) => serve(site)));
const browser = await launchBrowser();
const results = sites.map(() => ({ bytes: [], fast: [], slow: [], files: null }));
try {
  for (let round = 1; round <= rounds; ++round) {
    for (const [i, site] of sites.entries()) {
      const fast = await visit(browser, servers[i].url, 1);
      const slow = await visit(browser, servers[i].url, 4);
      const r = results[i];
      r.bytes.push(fast.bytes);
      r.fast.push(fast.ms);
      r.slow.push(slow.ms);
      r.files = fast.files;
      console.log(`round ${round} ${site}: ${kb(fast.bytes)} KB on the wire, first frame after ` +
        `${(fast.ms / 1000).toFixed(2)} s, ${(slow.ms / 1000).toFixed(2)} s with the processor slowed 4x`);
    }
  }
  for (const [i, site] of sites.entries()) {
    const r = results[i];
    const parts = Object.entries(r.files).sort((a, b) => b[1] - a[1]).map(([n, b]) => `${n} ${kb(b)}`).join(', ');
    console.log(`median of ${rounds}: ${site}: ${kb(median(r.bytes))} KB on the wire (${parts}); first frame after ` +
      `${(median(r.fast) / 1000).toFixed(2)} s, ${(median(r.slow) / 1000).toFixed(2)} s slowed 4x`);
  }
} finally {
  await browser.close();
  for (const s of servers) s.server.close();
}
