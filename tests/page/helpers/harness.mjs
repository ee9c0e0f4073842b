// Page test harness: Debian's chromium driven by playwright-core against the
// asset table the build packs, served on 127.0.0.1, with the shell's real
// bridge script over a test transport and every outside host blocked.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { assetRoot, bridgeScriptSource, pageConfigSource, serviceOrigins } from './assets.mjs';
import { startStaticServer } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const DELIVER = '__velmorDeliverTest';

export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Answer specs for the command table.
export const reject = (text) => ({ __reject: text });
export const hold = () => ({ __hold: true });
export const sequence = (...specs) => ({ __sequence: specs });

let serverPromise = null;
function sharedServer() {
  if (!serverPromise) {
    const { dir } = assetRoot();
    serverPromise = startStaticServer(dir, { '/page-config.js': pageConfigSource() });
  }
  return serverPromise;
}

export async function closeHarness() {
  if (serverPromise) (await serverPromise).close();
  serverPromise = null;
}

/**
 * Opens the window page in a fresh browser with an empty profile.
 * options.commands: command name -> answer spec (a JSON value, reject(text),
 *   hold() or sequence(...)); unknown commands are rejected as the shell does.
 * options.storage: page storage entries present before the page starts.
 * options.service: (url) -> {status, body, contentType} for the configured
 *   service's hosts (default 404); every other outside host is aborted.
 * options.clock: install the fake clock (default true); drive it with
 *   advance()/until() below.
 * options.goto: load index.html at once (default true).
 */
export async function openPage(options = {}) {
  const server = await sharedServer();
  const origins = serviceOrigins();
  const profile = mkdtempSync(join(tmpdir(), 'velmor-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1282, height: 759 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const requests = [];
  const consoleLines = [];
  const pageErrors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('console', (msg) => consoleLines.push(msg.text()));
  page.on('pageerror', (error) => pageErrors.push(error));

  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin === server.origin) return route.continue();
    if (origins.has(url.origin)) {
      const reply = options.service?.(url) ?? { status: 404, body: 'not found' };
      return route.fulfill({
        status: reply.status ?? 200,
        body: reply.body ?? '',
        contentType: reply.contentType ?? 'application/json',
        headers: { 'Access-Control-Allow-Origin': '*' },
      });
    }
    return route.abort('blockedbyclient');
  });

  const transport = readFileSync(join(here, 'transport.js'), 'utf8');
  const storage = JSON.stringify(options.storage ?? {});
  await context.addInitScript({
    content: `(${transport.trim()})(${JSON.stringify({ deliverName: DELIVER, table: options.commands ?? {} })});
      if (window.top === window && !sessionStorage.getItem('__seeded')) {
        sessionStorage.setItem('__seeded', '1');
        for (const [k, v] of Object.entries(${storage})) localStorage.setItem(k, v);
      }`,
  });
  await context.addInitScript({ content: bridgeScriptSource(DELIVER) });
  // Paused from the start: page time moves only when the test moves it, never
  // with real time, so how fast this machine runs cannot change what the page
  // does in a given page time. (Pausing installs the fake clock.)
  if (options.clock !== false) await page.clock.pauseAt(new Date('2024-05-01T12:00:00Z'));

  const handle = {
    page,
    context,
    origin: server.origin,
    requests,
    consoleLines,
    pageErrors,
    invokes: () => page.evaluate(() => window.__velmorTest.invokes()),
    setAnswer: (cmd, spec) => page.evaluate(([c, s]) => window.__velmorTest.setAnswer(c, s), [cmd, spec]),
    release: (cmd, spec) => page.evaluate(([c, s]) => window.__velmorTest.release(c, s), [cmd, spec]),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__velmorTest.emit(e, p), [event, payload]),
    advance: (ms) => advance(page, ms),
    until: (predicate, arg, limitMs) => until(page, predicate, arg, limitMs),
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
  if (options.goto !== false) await page.goto(`${server.origin}/index.html`);
  return handle;
}

const realPause = () => new Promise((resolve) => setTimeout(resolve, 5));

// Moves the fake clock on in small steps, letting real I/O (fetches of the
// asset table) complete between them.
export async function advance(page, ms, step = 20) {
  for (let done = 0; done < ms; done += step) {
    await page.clock.runFor(Math.min(step, ms - done));
    await realPause();
  }
}

// Moves the fake clock on until `predicate` (run in the page) is true; fails
// after `limitMs` of page time.
export async function until(page, predicate, arg, limitMs = 10000) {
  for (let t = 0; t <= limitMs; t += 20) {
    if (await page.evaluate(predicate, arg)) return;
    await page.clock.runFor(20);
    await realPause();
  }
  throw new Error(`page condition not met within ${limitMs} ms of page time: ${predicate}`);
}

// Shortcut: the page has finished start-up up to its first page.
export const pageShown = (route) =>
  new Function(`return window.App?.Router?.currentRoute === ${JSON.stringify(route)} && !window.App.Router.isTransitioning;`);
