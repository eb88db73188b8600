// Bundles the realtime SDK into one browser ES module.
// Usage: node build.mjs <output file>   (default: ../../assets/js/rt.js is never
// used: the output always goes where the caller says, inside a build folder).
import { build } from 'esbuild';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node build.mjs <output file>');
  process.exit(2);
}

await build({
  entryPoints: [resolve(here, 'entry.js')],
  outfile: resolve(out),
  bundle: true,
  format: 'esm',
  platform: 'browser',
  target: ['chrome102'],
  minify: true,
  legalComments: 'eof',
  define: { 'process.env.NODE_ENV': '"production"' },
  logLevel: 'warning',
});
