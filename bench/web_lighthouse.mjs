// Lighthouse (npm's, web/package.json) on the staged page in its mobile mode, in Debian's Chromium
// headless with WebGL 2 over SwiftShader: the four category scores and the figures behind
// performance, checked against the page's goals (performance 0.9, accessibility 0.95, best
// practices and SEO 1.0). Exits 1 when a median misses its goal.
//
//   node bench/web_lighthouse.mjs [SITE] [--runs N] [--json FILE]
//
// SITE: a staged page (default build/web/site). --runs: how many Lighthouse runs (default 3; the
// medians count). --json: where to write the last run's full report. Run it by hand on a quiet
// machine with web/node_modules installed (bash scripts/web.sh does): the performance score
// depends on the machine, the other three do not.
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import * as chromeLauncher from '../web/node_modules/chrome-launcher/dist/index.js';
import lighthouse from '../web/node_modules/lighthouse/core/index.js';
import { serve } from '../web/static_server.mjs';

let site = resolve('build/web/site');
let runs = 3;
let jsonOut = null;
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--runs') runs = Number(process.argv[++i]);
  else if (a === '--json') jsonOut = resolve(process.argv[++i]);
  else site = resolve(a);
}
if (!(Number.isInteger(runs) && runs > 0)) throw new Error('--runs takes a whole number above 0');

const goals = { performance: 0.9, accessibility: 0.95, 'best-practices': 1, seo: 1 };
const figures = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'speed-index',
  'cumulative-layout-shift', 'interactive'];
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];

const { server, url } = await serve(site);
const scores = Object.fromEntries(Object.keys(goals).map((k) => [k, []]));
const values = Object.fromEntries(figures.map((k) => [k, []]));
try {
  for (let run = 1; run <= runs; ++run) {
    // A fresh browser each run: nothing cached, no service worker from the run before.
    const chrome = await chromeLauncher.launch({
      chromePath: process.env.CHROMIUM || '/usr/bin/chromium',
      chromeFlags: ['--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        '--no-first-run', '--no-default-browser-check',
        // As root (a container) Chromium starts only without its sandbox; Playwright does the same.
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
    });
    try {
      const result = await lighthouse(url, { port: chrome.port, output: 'json', logLevel: 'error',
        onlyCategories: Object.keys(goals) });
      const lhr = result.lhr;
      if (lhr.runtimeError) console.log(`run ${run}: ${lhr.runtimeError.code}: ${lhr.runtimeError.message}`);
      const line = [];
      for (const k of Object.keys(goals)) {
        const s = lhr.categories[k]?.score;
        scores[k].push(s ?? 0);
        line.push(`${k} ${s ?? 'none'}`);
      }
      for (const k of figures) values[k].push(lhr.audits[k]?.numericValue ?? NaN);
      const failed = Object.values(lhr.audits).filter((a) => a.score !== null && a.score < 1 &&
        a.scoreDisplayMode !== 'informative' && a.scoreDisplayMode !== 'notApplicable' && a.scoreDisplayMode !== 'manual');
      console.log(`run ${run}: ${line.join(', ')}; ` +
        figures.map((k) => `${k} ${Math.round(lhr.audits[k]?.numericValue ?? NaN)}`).join(', '));
      console.log(`  below full marks: ${failed.map((a) => `${a.id} (${a.score})`).join(', ') || 'none'}`);
      if (jsonOut) writeFileSync(jsonOut, result.report);
    } finally {
      await chrome.kill();
    }
  }
} finally {
  server.close();
}
let missed = false;
const summary = Object.keys(goals).map((k) => {
  const m = median(scores[k]);
  if (m < goals[k]) missed = true;
  return `${k} ${m} (goal ${goals[k]})`;
});
console.log(`median of ${runs}: ${summary.join(', ')}`);
console.log(`median of ${runs}: ${figures.map((k) => `${k} ${Math.round(median(values[k]))} ms`).join(', ')}`);
process.exit(missed ? 1 : 0);
