// Parses PowerShell scripts with the tree-sitter grammar (WASM build, so nothing native
// is compiled) and reports every ERROR or MISSING node with its position.
// Usage: node check.mjs [script.ps1 ...]; with no arguments it checks
// modules/builtin/*/scan.ps1 and the embedded scripts src/*/scripts/*.ps1 and
// src/*/*_scripts/*.ps1 (the health probes and reports, the drivers' scripts) of the
// repository.
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Parser, Language } from 'web-tree-sitter';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..', '..');
const require = createRequire(import.meta.url);

function builtinScripts() {
  const base = join(repo, 'modules', 'builtin');
  return readdirSync(base, { withFileTypes: true })
    .filter((d) => d.isDirectory())
    .map((d) => join(base, d.name, 'scan.ps1'))
    .filter((p) => existsSync(p))
    .sort();
}

// Every subsystem's embedded scripts: src/<subsystem>/scripts/*.ps1 and the folders of
// its other embedded sets, src/<subsystem>/<name>_scripts/*.ps1.
function embeddedScripts() {
  const src = join(repo, 'src');
  return readdirSync(src, { withFileTypes: true })
    .filter((d) => d.isDirectory())
    .flatMap((d) => readdirSync(join(src, d.name), { withFileTypes: true })
      .filter((f) => f.isDirectory() && (f.name === 'scripts' || f.name.endsWith('_scripts')))
      .map((f) => join(src, d.name, f.name)))
    .flatMap((folder) => readdirSync(folder)
      .filter((name) => name.endsWith('.ps1'))
      .map((name) => join(folder, name)))
    .sort();
}

// Walks the whole tree: hasError alone says nothing about where the fault is.
function faults(tree) {
  const found = [];
  const cursor = tree.walk();
  let done = false;
  while (!done) {
    const node = cursor.currentNode;
    if (node.isError || node.isMissing) {
      const at = node.startPosition;
      const kind = node.isMissing ? `MISSING ${node.type}` : 'ERROR';
      found.push(`${at.row + 1}:${at.column + 1} ${kind}`);
    }
    if (cursor.gotoFirstChild()) continue;
    while (!cursor.gotoNextSibling()) {
      if (!cursor.gotoParent()) {
        done = true;
        break;
      }
    }
  }
  cursor.delete();
  return found;
}

await Parser.init();
const wasm = join(dirname(require.resolve('tree-sitter-powershell/package.json')),
  'tree-sitter-powershell.wasm');
const language = await Language.load(wasm);
const parser = new Parser();
parser.setLanguage(language);

const files = process.argv.length > 2
  ? process.argv.slice(2).map((f) => resolve(f))
  : [...builtinScripts(), ...embeddedScripts()];
let passed = 0;
let failed = 0;
if (files.length === 0) {
  console.log('no scripts found');
  failed = 1;
}
for (const file of files) {
  const name = relative(process.cwd(), file) || file;
  let text;
  try {
    text = readFileSync(file, 'utf8').replace(/^\uFEFF/, '');
  } catch (e) {
    console.log(`FAIL ${name}: ${e.message}`);
    failed++;
    continue;
  }
  const tree = parser.parse(text);
  const found = tree ? faults(tree) : ['no tree'];
  tree?.delete();
  if (found.length === 0) {
    console.log(`ok   ${name}`);
    passed++;
  } else {
    console.log(`FAIL ${name}`);
    for (const f of found.slice(0, 20)) console.log(`     ${f}`);
    failed++;
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
