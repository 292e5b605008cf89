// A leaderboard server for tests that only writes down what reaches it: on a free loopback port,
// it keeps each request's method, path and Authorization header, issues keys of its own
// ("NAME-key-1-000...", 64 characters as `tapdrift serve`'s are) to POST /api/v1/players, takes
// every run, and answers boards and "me" with nothing in them; a page on another origin may call
// it (CORS, as `tapdrift serve` allows). Enough for a client to go through all its requests, and to
// show which key went where.
//
//   node web/recording_server.mjs NAME [PORT]    prints one line per request until Ctrl+C
import { createServer } from 'node:http';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const kCors = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, OPTIONS',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type',
  'Access-Control-Max-Age': '600',
};

// Resolves to { url, requests, close } once it listens; `requests` fills as they come
// ({ method, path, authorization }, authorization "" when there was none); `onRequest` sees each.
export function startRecordingServer(name, { port = 0, onRequest } = {}) {
  const requests = [];
  let issued = 0;
  const server = createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      const entry = { method: req.method, path: req.url, authorization: req.headers.authorization || '' };
      requests.push(entry);
      onRequest?.(entry);
      const answer = (status, body) =>
        res.writeHead(status, { ...kCors, 'Content-Type': 'application/json' }).end(JSON.stringify(body));
      if (req.method === 'OPTIONS') return res.writeHead(204, kCors).end();
      if (req.method === 'POST' && req.url === '/api/v1/players') return answer(201, { key: `${name}-key-${++issued}-`.padEnd(64, '0') });
      if (req.method === 'POST' && req.url === '/api/v1/runs') return answer(201, { run: 1 });
      if (req.url.startsWith('/api/v1/players/me')) return answer(200, { levels: [] });
      return answer(200, { runs: [] });
    });
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      done({ url: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [name = 'recording', port = '0'] = process.argv.slice(2);
  const { url } = await startRecordingServer(name, {
    port: Number(port),
    onRequest: (q) => console.log(`${q.method} ${q.path} Authorization: ${q.authorization || '(none)'}`),
  });
  console.log(`recording server "${name}" at ${url}`);
}
