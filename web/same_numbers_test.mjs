// The same run everywhere: every scenario under tests/ runs in the native simulator and in the
// simulator compiled to WebAssembly (build/web/tapdrift-sim.js, the code the page runs, on
// Node.js), and the two must print the same lines, byte for byte, and end with the same status.
// The scenarios cover the track's random layout, the physics of every jump, the colours, the
// timers and whole runs played by the autopilot, so any difference in the numbers shows.
//
//   node --test web/same_numbers_test.mjs     (scripts/web.sh builds both and runs this)
// TAPDRIFT_NATIVE: the native `tapdrift` (default build/release/tapdrift); TAPDRIFT_NATIVE_SAMPLES:
// the native simulator with the engine's sample behaviours, for tests/sim (default
// build/release/tests/tapdrift-samples); TAPDRIFT_WEB_DIR: the web build (default build/web).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const native = resolve(process.env.TAPDRIFT_NATIVE || join(root, 'build', 'release', 'tapdrift'));
const nativeSamples = resolve(process.env.TAPDRIFT_NATIVE_SAMPLES ||
  join(root, 'build', 'release', 'tests', 'tapdrift-samples'));
const wasmSim = join(resolve(process.env.TAPDRIFT_WEB_DIR || join(root, 'build', 'web')), 'tapdrift-sim.js');
const testsDir = join(root, 'tests');

function scenarios(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    if (e.isDirectory()) return scenarios(p);
    return e.name.endsWith('.sim') ? [p] : [];
  }).sort();
}

// The options of a script's `# sim-args:` line, as ctest passes them.
function simArgs(script) {
  const line = readFileSync(script, 'utf8').split('\n').find((l) => l.startsWith('# sim-args:'));
  if (!line) return [];
  return line.slice('# sim-args:'.length).replaceAll('@TESTS@', testsDir).split(/\s+/).filter(Boolean);
}

function run(file, args) {
  return new Promise((done) => {
    execFile(file, args, { cwd: root, maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
      done({ status: error ? error.code : 0, stdout, stderr });
    });
  });
}

test('every scenario prints the same in the native and the WebAssembly simulator', async () => {
  assert.ok(existsSync(native), `${native} is missing: build the release preset first`);
  assert.ok(existsSync(nativeSamples), `${nativeSamples} is missing: build the release preset first`);
  assert.ok(existsSync(wasmSim), `${wasmSim} is missing: build the web preset first`);
  const scripts = scenarios(testsDir);
  assert.ok(scripts.length > 50, `only ${scripts.length} scenarios found under ${testsDir}`);
  const differing = [];
  let next = 0;
  async function worker() {
    while (next < scripts.length) {
      const script = scripts[next++];
      const args = ['sim', ...simArgs(script), script];
      // The engine's own scenarios play its sample behaviours, which only the test simulator carries.
      const exe = relative(testsDir, script).startsWith('sim/') ? nativeSamples : native;
      const [a, b] = await Promise.all([run(exe, args), run(process.execPath, [wasmSim, ...args])]);
      if (a.status !== b.status || a.stdout !== b.stdout || a.stderr !== b.stderr) {
        differing.push(`${relative(root, script)}: status ${a.status} / ${b.status}` +
          (b.stderr && b.stderr !== a.stderr ? `; WebAssembly said: ${b.stderr.slice(0, 300)}` : ''));
      }
    }
  }
  await Promise.all(Array.from({ length: Math.max(2, Math.min(8, cpus().length)) }, worker));
  assert.deepEqual(differing, [], `outputs differ:\n${differing.join('\n')}`);
});
