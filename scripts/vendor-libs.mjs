// Copies exactly the page libraries the window needs from node_modules into
// frontend/vendor/ (served from the asset table under /vendor/), and writes
// the sha384 integrity of every vendored script and style sheet into the
// tags of frontend/index.html that load it. The results are committed, so
// the C++ build never needs npm.
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, posix } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'node_modules');
const vendor = join(root, 'frontend', 'vendor');

// [package file, vendored path]. Style sheets also bring the woff2 fonts they
// name (the woff/ttf fallbacks are never fetched by an engine that has woff2).
const files = [
  ['@fortawesome/fontawesome-free/css/all.min.css', 'fontawesome/css/all.min.css'],
  ['@fortawesome/fontawesome-free/LICENSE.txt', 'fontawesome/LICENSE.txt'],
  ['gsap/dist/gsap.min.js', 'gsap/gsap.min.js'],
  ['animejs/lib/anime.min.js', 'animejs/anime.min.js'],
  ['animejs/LICENSE.md', 'animejs/LICENSE.md'],
  ['swiper/swiper-bundle.min.css', 'swiper/swiper-bundle.min.css'],
  ['swiper/swiper-bundle.min.js', 'swiper/swiper-bundle.min.js'],
  ['swiper/LICENSE', 'swiper/LICENSE'],
  ['particles.js/particles.js', 'particles/particles.js'],
  ['particles.js/LICENSE.md', 'particles/LICENSE.md'],
];
const fonts = { raleway: [500, 600, 700], inter: [400, 700], roboto: [400, 500, 700] };
for (const [family, weights] of Object.entries(fonts)) {
  for (const w of weights) files.push([`@fontsource/${family}/${w}.css`, `fontsource/${family}/${w}.css`]);
  files.push([`@fontsource/${family}/LICENSE`, `fontsource/${family}/LICENSE`]);
}

function copy(from, to) {
  const src = join(modules, from);
  if (!existsSync(src)) throw new Error(`missing ${src}: run npm ci first`);
  mkdirSync(dirname(join(vendor, to)), { recursive: true });
  copyFileSync(src, join(vendor, to));
}

rmSync(vendor, { recursive: true, force: true });
for (const [from, to] of files) {
  copy(from, to);
  if (!to.endsWith('.css')) continue;
  const css = readFileSync(join(modules, from), 'utf8');
  for (const m of css.matchAll(/url\(\s*["']?([^"')]+\.woff2)["']?\s*\)/g)) {
    copy(posix.join(posix.dirname(from), m[1]), posix.join(posix.dirname(to), m[1]));
  }
}

export function integrityOf(bytes) {
  return 'sha384-' + createHash('sha384').update(bytes).digest('base64');
}

// Rewrites integrity="…" on each tag that loads /vendor/… so the page only
// uses the exact bytes committed here.
const indexPath = join(root, 'frontend', 'index.html');
const html = readFileSync(indexPath, 'utf8').replace(
  /<(script|link)\b([^>]*?)\b(src|href)="\/vendor\/([^"]+)"([^>]*?)integrity="[^"]*"/g,
  (all, tag, before, attr, path, between) => {
    const sum = integrityOf(readFileSync(join(vendor, path)));
    return `<${tag}${before}${attr}="/vendor/${path}"${between}integrity="${sum}"`;
  });
writeFileSync(indexPath, html);
