// A tiny static file server for the built page (build/web), on the loopback address unless told
// otherwise: the browser test starts one on a free port, and a person runs
//   node web/static_server.mjs [DIR] [PORT] [HOST]
// (scripts/web.sh serve does) and opens the address it prints.
//
// It serves what web/stage.mjs made: a file's brotli (.br) or gzip (.gz) copy when the browser
// takes that encoding; an ETag and a Last-Modified date with every file, and 304 Not Modified to
// a browser that already has it; files whose names carry their content's hash
// (tapdrift.1a2b3c4d5e.wasm) are kept by browsers for a year, everything else (the page, the
// service worker, the manifest) is asked for again at each visit.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  // The browser compiles the game while it downloads only when it is served as WebAssembly.
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

// A name with a content hash: name.0123456789.ext.
const kHashedName = /\.[0-9a-f]{10}\.[a-z]+$/;

function statFile(file) {
  try {
    const s = statSync(file);
    return s.isFile() ? s : null;
  } catch {
    return null;
  }
}

// The copy to send: the precompressed one the browser accepts (brotli first), or the file itself.
function pickEncoding(file, acceptEncoding) {
  const accepted = new Set(String(acceptEncoding || '').split(',').map((e) => e.trim().split(';')[0]));
  for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!accepted.has(encoding)) continue;
    const s = statFile(file + suffix);
    if (s) return { path: file + suffix, stat: s, encoding };
  }
  const s = statFile(file);
  return s ? { path: file, stat: s, encoding: null } : null;
}

// Whether the browser's copy (If-None-Match, else If-Modified-Since) is this one.
function fresh(req, etag, mtime) {
  const match = req.headers['if-none-match'];
  if (match) return match.split(',').some((t) => t.trim() === etag || t.trim() === '*');
  const since = Date.parse(req.headers['if-modified-since'] || '');
  return Number.isFinite(since) && Math.floor(mtime / 1000) * 1000 <= since;
}

// Starts serving `root`; resolves to { server, url } once it listens. Port 0 takes a free one.
export function serve(root, port = 0, host = '127.0.0.1') {
  const base = resolve(root);
  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(base, path));
    if (file !== base && !file.startsWith(base + sep)) {
      res.writeHead(403).end();
      return;
    }
    const chosen = pickEncoding(file, req.headers['accept-encoding']);
    if (!chosen) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    const { stat } = chosen;
    const etag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${chosen.encoding ? '-' + chosen.encoding : ''}"`;
    const headers = {
      ETag: etag,
      'Last-Modified': new Date(stat.mtimeMs).toUTCString(),
      // A hashed name never changes its content; anything else may change with a new build.
      'Cache-Control': kHashedName.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
      Vary: 'Accept-Encoding',
    };
    if (fresh(req, etag, stat.mtimeMs)) {
      res.writeHead(304, headers).end();
      return;
    }
    headers['Content-Type'] = types[extname(file)] || 'application/octet-stream';
    headers['Content-Length'] = stat.size;
    if (chosen.encoding) headers['Content-Encoding'] = chosen.encoding;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    createReadStream(chosen.path).pipe(res);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => {
      const { port: bound } = server.address();
      const shown = host.includes(':') ? `[${host}]` : host;
      done({ server, url: `http://${shown}:${bound}/` });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [dir = 'build/web/site', port = '8080', host = '127.0.0.1'] = process.argv.slice(2);
  const { url } = await serve(dir, Number(port), host);
  console.log(`Tapdrift is served from ${resolve(dir)} at ${url} (Ctrl+C stops it)`);
}
