// The page's package of the game's data (web/pack_data.mjs): comments and spaces go, every token
// stays as written.
//
//   node --test web/pack_data_test.mjs     (scripts/web.sh runs this)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { compactJson, packData } from './pack_data.mjs';

const dataDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'data');

test('comments and spaces go from scene JSON, never a character of a string or a number', () => {
  const cases = [
    ['{ "a": 1, // the count\n  "b": "x // y" }', '{"a":1,"b":"x // y"}'],
    ['/* lead */ [1, 2.50, 1e3 ,\t"a\\"b /* kept */"]', '[1,2.50,1e3,"a\\"b /* kept */"]'],
    ['{"k": "two  spaces\\n", "path\\\\": "c:\\\\"} // end', '{"k":"two  spaces\\n","path\\\\":"c:\\\\"}'],
    ['{"a": 1 /* never closed', '{"a":1'],
  ];
  for (const [text, want] of cases) assert.equal(compactJson(text), want, text);
});

test('the packed data holds every file but the READMEs, its scenes plain JSON with the same values', () => {
  const out = mkdtempSync(join(tmpdir(), 'tapdrift-pack-'));
  try {
    packData(dataDir, out);
    for (const folder of readdirSync(dataDir)) {
      const want = readdirSync(join(dataDir, folder)).filter((n) => !n.endsWith('.md')).sort();
      assert.deepEqual(readdirSync(join(out, folder)).sort(), want, folder);
    }
    // The scenes carry comments: packed, they are plain JSON. The recipes carry none: packed, they
    // read as the same values.
    for (const name of readdirSync(join(out, 'scenes'))) {
      assert.doesNotThrow(() => JSON.parse(readFileSync(join(out, 'scenes', name), 'utf8')), name);
    }
    for (const name of readdirSync(join(out, 'sounds'))) {
      const packed = readFileSync(join(out, 'sounds', name), 'utf8');
      assert.deepEqual(JSON.parse(packed), JSON.parse(readFileSync(join(dataDir, 'sounds', name), 'utf8')), name);
      assert.ok(!/\s/.test(packed.replace(/"(?:[^"\\]|\\.)*"/g, '')), `${name}: no space outside its strings`);
    }
    // The sprite recipes go byte for byte: the baked atlas is keyed by them.
    for (const name of readdirSync(join(dataDir, 'sprites'))) {
      assert.deepEqual(readFileSync(join(out, 'sprites', name)), readFileSync(join(dataDir, 'sprites', name)), name);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});
