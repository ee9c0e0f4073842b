// The page's files as the build packs them: the compiled asset table written
// out by asset_dump. Without VELMOR_BUILD_DIR (a quick local run) the repo's
// build/ is tried, and failing that frontend/ itself is served.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

let cached = null;

export function assetRoot() {
  if (cached) return cached;
  if (process.env.VELMOR_PAGE_ROOT) {
    // A folder served as it is, for looking at front-end changes before a build.
    cached = { dir: process.env.VELMOR_PAGE_ROOT, fromBuild: false };
    return cached;
  }
  const buildDir = process.env.VELMOR_BUILD_DIR || join(repoRoot, 'build');
  const dump = join(buildDir, 'tools', 'asset_packer', 'asset_dump');
  if (existsSync(dump)) {
    const out = mkdtempSync(join(tmpdir(), 'velmor-assets-'));
    execFileSync(dump, [out], { stdio: 'inherit' });
    cached = { dir: out, fromBuild: true };
  } else if (process.env.VELMOR_BUILD_DIR) {
    throw new Error(`${dump} is missing: build the project first`);
  } else {
    console.warn(`page tests: ${dump} not found, serving frontend/ directly`);
    cached = { dir: join(repoRoot, 'frontend'), fromBuild: false };
  }
  return cached;
}

// "/page-config.js" comes from the build; a frontend/-only run gets one made
// from the default endpoint document the same way.
export function pageConfigSource() {
  const { dir } = assetRoot();
  const built = join(dir, 'page-config.js');
  if (existsSync(built)) return readFileSync(built, 'utf8');
  const doc = JSON.parse(readFileSync(join(repoRoot, 'config', 'service.default.json'), 'utf8'));
  const site = doc.COOKIE_DOMAIN;
  const web = new URL(doc.HASH_FILE_URL).origin;
  const template = readFileSync(join(repoRoot, 'velmorlib', 'cmake', 'page-config.js.in'), 'utf8');
  return template.replaceAll('@PAGE_ACCOUNT_SITE@', site).replaceAll('@PAGE_WEB_HOST@', web);
}

// Origins of the configured service: the page's two plus every endpoint.
export function serviceOrigins() {
  const origins = new Set();
  for (const m of pageConfigSource().matchAll(/"(https?:\/\/[^"]+)"/g)) origins.add(new URL(m[1]).origin);
  const doc = JSON.parse(readFileSync(join(repoRoot, 'config', 'service.default.json'), 'utf8'));
  for (const value of Object.values(doc)) {
    if (/^https?:\/\//.test(value)) origins.add(new URL(value).origin);
  }
  return origins;
}

// The shell's real bridge script, as the build compiles it in, with the two
// values the shell fills in at run time.
export function bridgeScriptSource(deliverName) {
  const source = readFileSync(join(repoRoot, 'src', 'shell', 'bridge_script.js'), 'utf8');
  // The page is served over http here instead of the app scheme.
  const guard = 'location.protocol !== "velmor:"';
  if (source.split(guard).length !== 2) throw new Error('bridge script: app-scheme check not found once');
  return source
    .replace(guard, 'location.protocol !== "http:"')
    .replaceAll('@TOKEN@', 'feedc0de')
    .replaceAll('@DELIVER@', deliverName);
}
