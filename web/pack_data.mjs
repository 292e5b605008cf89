// The game's data/ as the page's package carries it (cmake/web.cmake runs this before the link):
// the scenes and the sound recipes without their comments and the spaces between their tokens,
// which are a third of the package's JSON on the wire and nothing to the game; every number,
// string and key stays exactly as written. The sprite recipes go as they are: the baked sprite
// atlas names them by their bytes. The READMEs stay behind.
//
//   node web/pack_data.mjs DATA_DIR OUT_DIR
import { cpSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// The JSON of a scene file (comments allowed) with no comment and no space outside its strings.
export function compactJson(text) {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '"') {
      let j = i + 1;
      while (j < text.length && text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j + 1;
    } else if (c === '/' && text[i + 1] === '/') {
      while (i < text.length && text[i] !== '\n') ++i;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 2;
    } else {
      if (!/\s/.test(c)) out += c;
      ++i;
    }
  }
  return out;
}

const kCompacted = new Set(['scenes', 'sounds']);

export function packData(dataDir, outDir) {
  rmSync(outDir, { recursive: true, force: true });
  for (const folder of readdirSync(dataDir, { withFileTypes: true })) {
    if (!folder.isDirectory()) continue;
    const from = join(dataDir, folder.name), to = join(outDir, folder.name);
    mkdirSync(to, { recursive: true });
    for (const name of readdirSync(from)) {
      if (name.endsWith('.md')) continue;
      if (kCompacted.has(folder.name) && name.endsWith('.json')) {
        writeFileSync(join(to, name), compactJson(readFileSync(join(from, name), 'utf8')));
      } else {
        cpSync(join(from, name), join(to, name), { recursive: true });
      }
    }
  }
}

if (process.argv[1] && process.argv[1].endsWith('pack_data.mjs')) {
  const [dataDir, outDir] = process.argv.slice(2);
  if (!dataDir || !outDir) {
    console.error('usage: node web/pack_data.mjs DATA_DIR OUT_DIR');
    process.exit(2);
  }
  packData(dataDir, outDir);
}
