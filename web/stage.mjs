// Makes the page that is served (build/web/site) out of the browser build (build/web), at build
// time, so that a server has nothing to compute:
// - the program's files get their content's hash in their names (tapdrift.1a2b3c4d5e.wasm), so a
//   browser may keep them for a year and a new build can never mix with an old one;
// - index.html names those files and their sizes (the loading bar counts every byte), links the
//   web app manifest and starts the service worker; it and sw.js are the only names that stay;
// - the icons are drawn here from the game's own colours: the light blue sky, the red track and
//   the dark ball (the favicon and the apple-touch-icon too); the manifest shows web/screenshots;
// - the service worker gets the list of files to keep for playing offline, and a version made of
//   their hashes, so that a new build is a new worker;
// - every text or program file gets a brotli (.br) and a gzip (.gz) copy beside it, when smaller;
// - with --leaderboard, index.html names the leaderboard server the page talks to: a URL
//   (https://scores.example.org), or "same-origin" for a server behind the page's own address.
//   Without it the page has no server of its own (and takes one from its address, for tests).
//
//   node web/stage.mjs BUILD_DIR OUT_DIR [--leaderboard URL|same-origin]
//   (cmake/web.cmake runs it after each link, with -DTAPDRIFT_LEADERBOARD=... when that is set)
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, deflateSync, gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));

// The game's colours (data/scenes: the sky of the menu, PathMat, HeadMat), as 0..255.
const kSky = [143, 211, 244];
const kTrack = [230, 32, 32];
const kBall = [20, 20, 20];
export const kThemeColour = '#8fd3f4';

function hashOf(bytes) {
  return createHash('sha256').update(bytes).digest('hex').slice(0, 10);
}

// --- PNG writing (RGBA, 8 bits), enough for the icons -----------------------------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
export function encodePng(width, height, rgba) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) {
    raw[y * (width * 4 + 1)] = 0;  // no filter
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// The icon: the track running up into the sky, narrowing toward the horizon, with the ball on it.
// Everything important stays inside the middle 80% (the safe zone of a maskable icon), and the
// edges are antialiased by sampling each pixel 4 x 4 times.
export function drawIcon(size) {
  const rgba = Buffer.alloc(size * size * 4);
  const inTrack = (u, v) => {
    if (v < 0.3) return false;
    const half = 0.05 + 0.25 * (v - 0.3) / 0.7;  // half width, wider toward the viewer
    return Math.abs(u - 0.5) < half;
  };
  const inBall = (u, v) => (u - 0.5) ** 2 + (v - 0.62) ** 2 < 0.11 ** 2;
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < 4; ++sy) {
        for (let sx = 0; sx < 4; ++sx) {
          const u = (x + (sx + 0.5) / 4) / size, v = (y + (sy + 0.5) / 4) / size;
          const c = inBall(u, v) ? kBall : inTrack(u, v) ? kTrack : kSky;
          for (let i = 0; i < 3; ++i) sum[i] += c[i];
        }
      }
      const o = 4 * (y * size + x);
      for (let i = 0; i < 3; ++i) rgba[o + i] = Math.round(sum[i] / 16);
      rgba[o + 3] = 255;
    }
  }
  return encodePng(size, size, rgba);
}

// The page as it is sent: without its comments (HTML, the style's and the script's whole-line
// ones) and the indentation of its lines, which are a third of its bytes and say nothing to a
// browser. Text, markup and code stay as written, line for line.
export function compactPage(html) {
  const lines = [];
  let inScript = false;
  for (const raw of html.replace(/<!--[\s\S]*?-->/g, '').split('\n')) {
    let line = raw.trim();
    if (/<script\b/.test(line)) inScript = true;
    if (/<\/script>/.test(line)) inScript = false;
    if (inScript && line.startsWith('//')) continue;
    if (line !== '') lines.push(line);
  }
  // The style's comments: it holds no strings that could look like one.
  return lines.join('\n').replace(/<style>[\s\S]*?<\/style>/, (style) => style.replace(/\/\*[\s\S]*?\*\//g, ''))
    .replace(/\n{2,}/g, '\n');
}

function compressedCopies(dir) {
  for (const name of readdirSync(dir)) {
    if (!/\.(html|js|wasm|data|json|webmanifest)$/.test(name)) continue;
    const bytes = readFileSync(join(dir, name));
    // The largest window brotli has: the WebAssembly and the data repeat themselves from afar.
    const br = brotliCompressSync(bytes, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 24,
        [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } });
    const gz = gzipSync(bytes, { level: 9 });
    if (br.length < bytes.length) writeFileSync(join(dir, name + '.br'), br);
    if (gz.length < bytes.length) writeFileSync(join(dir, name + '.gz'), gz);
  }
}

// The install dialog's pictures of the game (web/screenshots: the menu and a run as a phone of
// 390x844 shows them), under hashed names. The worker does not keep them: only installing shows them.
function stageScreenshots(outDir) {
  const dir = join(here, 'screenshots');
  return readdirSync(dir).filter((n) => n.endsWith('.png')).sort().map((n) => {
    const bytes = readFileSync(join(dir, n));
    const name = `screenshot-${n.replace(/\.png$/, '')}.${hashOf(bytes)}.png`;
    writeFileSync(join(outDir, name), bytes);
    const width = bytes.readUInt32BE(16), height = bytes.readUInt32BE(20);  // the PNG's header
    return { src: name, sizes: `${width}x${height}`, type: 'image/png', form_factor: 'narrow',
      label: n.includes('run') ? 'A run along the track' : 'The start screen' };
  });
}

// The leaderboard setting as the page reads it: "same-origin", or the server's origin and path
// with no trailing slash. Anything else is refused here, at build time, rather than at a player's.
export function leaderboardSetting(value) {
  if (value === 'same-origin') return value;
  let u;
  try {
    u = new URL(value);
  } catch {
    u = null;
  }
  if (!u || (u.protocol !== 'http:' && u.protocol !== 'https:') || u.username || u.password || u.search || u.hash) {
    throw new Error(`--leaderboard needs http(s)://HOST[:PORT][/PATH] or same-origin, not "${value}"`);
  }
  return (u.origin + u.pathname).replace(/\/+$/, '');
}

// `leaderboard`: the page's server (leaderboardSetting), or none.
export function stage(buildDir, outDir, { leaderboard = '' } = {}) {
  rmSync(outDir, { recursive: true, force: true });
  mkdirSync(outDir, { recursive: true });
  const files = {};
  for (const ext of ['js', 'wasm', 'data']) {
    const bytes = readFileSync(join(buildDir, `tapdrift.${ext}`));
    const name = `tapdrift.${hashOf(bytes)}.${ext}`;
    writeFileSync(join(outDir, name), bytes);
    files[ext] = { name, size: bytes.length };
  }
  const icons = [192, 512].map((size) => {
    const bytes = drawIcon(size);
    const name = `icon-${size}.${hashOf(bytes)}.png`;
    writeFileSync(join(outDir, name), bytes);
    return { src: name, sizes: `${size}x${size}`, type: 'image/png', purpose: 'any maskable' };
  });
  // The browser's tab and a home screen of iOS: fixed names, as index.html links them (beside the
  // unstaged page in the build folder too, which serves the same index.html).
  for (const dir of [outDir, buildDir]) {
    writeFileSync(join(dir, 'favicon.png'), drawIcon(32));
    writeFileSync(join(dir, 'apple-touch-icon.png'), drawIcon(180));
  }
  const screenshots = stageScreenshots(outDir);
  const manifest = JSON.stringify({
    name: 'Tapdrift',
    short_name: 'Tapdrift',
    description: 'Tap to turn the ball, jump from track to track, and reach the end of every level.',
    start_url: './',
    scope: './',
    id: './',
    display: 'fullscreen',
    orientation: 'portrait',
    background_color: kThemeColour,
    theme_color: kThemeColour,
    icons,
    screenshots,
  }, null, 2) + '\n';
  writeFileSync(join(outDir, 'manifest.webmanifest'), manifest);

  const page = readFileSync(join(buildDir, 'index.html'), 'utf8');
  const marker = /\/\*files\*\/[^]*?\/\*end\*\//;
  if (!marker.test(page)) throw new Error('index.html has no /*files*/ ... /*end*/ list to fill in');
  let html = page.replace(marker, `/*files*/${JSON.stringify(files)}/*end*/`);
  if (leaderboard) {
    // The setting holds only URL characters; & and " are the two an attribute could trip on.
    const value = leaderboardSetting(leaderboard).replace(/&/g, '&amp;').replace(/"/g, '&quot;');
    if (!html.includes('<meta charset="utf-8">')) throw new Error('index.html has no <meta charset="utf-8"> to follow');
    html = html.replace('<meta charset="utf-8">', `<meta charset="utf-8">\n<meta name="tapdrift-leaderboard" content="${value}">`);
  }
  html = compactPage(html);
  writeFileSync(join(outDir, 'index.html'), html);

  // What the worker keeps: the page itself (under both of its addresses) and everything it loads.
  const kept = ['./', 'index.html', 'manifest.webmanifest', 'favicon.png', 'apple-touch-icon.png', ...icons.map((i) => i.src),
    ...Object.values(files).map((f) => f.name)];
  const version = hashOf(Buffer.from(html + manifest + kept.join('\n')));
  const worker = readFileSync(join(here, 'service_worker.js'), 'utf8')
    .replace('/*version*/', JSON.stringify(version)).replace('/*files*/', JSON.stringify(kept));
  writeFileSync(join(outDir, 'sw.js'), worker);
  compressedCopies(outDir);
  return { files, version };
}

if (process.argv[1] && process.argv[1].endsWith('stage.mjs')) {
  const [buildDir, outDir, ...rest] = process.argv.slice(2);
  const options = {};
  if (rest.length === 2 && rest[0] === '--leaderboard') options.leaderboard = rest[1];
  if (!buildDir || !outDir || (rest.length > 0 && !options.leaderboard)) {
    console.error('usage: node web/stage.mjs BUILD_DIR OUT_DIR [--leaderboard URL|same-origin]');
    process.exit(2);
  }
  try {
    if (options.leaderboard) leaderboardSetting(options.leaderboard);
  } catch (e) {
    console.error(`stage: ${e.message}`);
    process.exit(2);
  }
  const { files, version } = stage(buildDir, outDir, options);
  console.log(`stage: ${outDir} (version ${version}: ${Object.values(files).map((f) => f.name).join(', ')})` +
    (options.leaderboard ? `, leaderboard ${leaderboardSetting(options.leaderboard)}` : ''));
}
