// The controller: batched rendering, window behaviour, event wiring.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown } from './helpers/harness.mjs';

after(closeHarness);

const commands = { get_language_from_config: 'EUR', get_game_status: false };

async function signInPage(body) {
  const h = await openPage({ commands });
  try {
    await h.until(pageShown('login'));
    await body(h);
  } finally {
    await h.close();
  }
}

test('many setState calls in one turn render once, in the next frame', () => signInPage(async (h) => {
  const before = await h.page.evaluate(() => {
    window.__renders = [];
    window.App.updateUIElements = () => window.__renders.push(window.App.state.currentProgress);
    const untouched = window.App.state.currentFileName;
    for (let i = 1; i <= 10; i++) window.App.setState({ currentProgress: i * 10 });
    return { renders: window.__renders.length, untouched };
  });
  assert.equal(before.renders, 0, 'nothing is drawn within the turn');
  await h.advance(40);
  const seen = await h.page.evaluate(() => ({ renders: window.__renders, state: window.App.state }));
  assert.deepEqual(seen.renders, [100], 'one render seeing the last state');
  assert.equal(seen.state.currentFileName, before.untouched);
  assert.equal(seen.state.totalFiles, 0);
  assert.equal(seen.state.isFirstLaunch, true);
  // The next change asks for a new frame again.
  await h.page.evaluate(() => window.App.setState({ totalFiles: 3 }));
  await h.advance(40);
  assert.equal(await h.page.evaluate(() => window.__renders.length), 2);
}));

test('no context menu and no text selection anywhere', () => signInPage(async (h) => {
  const seen = await h.page.evaluate(() => {
    const target = document.querySelector('.login1');
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    const select = new Event('selectstart', { bubbles: true, cancelable: true });
    return { menuBlocked: !target.dispatchEvent(menu), selectBlocked: !target.dispatchEvent(select) };
  });
  assert.deepEqual(seen, { menuBlocked: true, selectBlocked: true });
}));

test('window controls and header links go to the shell', () => signInPage(async (h) => {
  await h.page.click('#app-minimize');
  await h.page.click('#app-close');
  await h.page.click('.top-button-frame [data-link="forum"]');
  const messages = await h.page.evaluate(() => window.__velmorTest.calls.map(({ kind, url }) => ({ kind, url })));
  assert.deepEqual(messages.filter((m) => m.kind !== 'invoke'), [
    { kind: 'minimize', url: undefined },
    { kind: 'close', url: undefined },
    { kind: 'open', url: 'http://127.0.0.1:47801/forum' },
  ]);
}));

test('back-end events reach their handlers', () => signInPage(async (h) => {
  await h.page.evaluate(() => {
    window.__seen = [];
    window.App.updateUIForGameStatus = (running) => window.__seen.push(['status', running]);
    window.App.toggleModal = (id, show) => window.__seen.push(['modal', id, show]);
    window.App.handleDownloadProgress = (e) => window.__seen.push(['download', e.payload.progress]);
  });
  const cases = [
    ['game_status', 'GAME_STATUS_RUNNING'],
    ['game_status', 'Game exited with status: 0'],
    ['game_status_changed', true],
    ['game_ended', null],
    ['download_progress', { progress: 40 }],
    ['download_complete', null],
  ];
  for (const [event, payload] of cases) await h.emit(event, payload);
  await h.advance(40);
  const seen = await h.page.evaluate(() => ({ seen: window.__seen, state: window.App.state }));
  assert.deepEqual(seen.seen, [
    ['status', true], ['status', false], ['status', true], ['status', false], ['modal', 'log-modal', false], ['download', 40],
  ]);
  assert.equal(seen.state.isDownloadComplete, true);
  assert.equal(seen.state.currentProgress, 100);
  assert.equal(seen.state.currentUpdateMode, 'complete');
}));

test('the sign-in start ends without a connection check', () => signInPage(async (h) => {
  await h.advance(500);
  const cmds = (await h.invokes()).map((c) => c.cmd);
  assert.deepEqual(cmds, ['get_language_from_config']);
}));

test('page changes show the loading indicator, then fade the new page in', () => signInPage(async (h) => {
  await h.page.evaluate(() => { localStorage.setItem('authKey', 'k'); location.hash = 'home'; });
  await h.until(() => document.getElementById('loading-indicator').style.display === 'flex');
  await h.until(() => document.querySelectorAll('#app .page').length === 2);
  await h.until(() => window.App.Router.currentRoute === 'home' && document.querySelectorAll('#app .page').length === 1);
  const style = await h.page.evaluate(() => {
    const page = document.querySelector('#app .page');
    return { opacity: page.style.opacity, position: page.style.position, transform: page.style.transform, home: !!page.querySelector('#home-page') };
  });
  assert.deepEqual(style, { opacity: '1', position: '', transform: '', home: true });
  assert.equal(await h.page.evaluate(() => document.getElementById('loading-indicator').style.display), 'none');
}));

test('action buttons start hidden only inside the connection overlay', () => signInPage(async (h) => {
  const seen = await h.page.evaluate(() => {
    document.getElementById('download-error-modal').style.display = 'block';
    document.getElementById('loading-modal').querySelector('.action-button').style.display = 'inline-block';
    const look = (id) => { const s = getComputedStyle(document.getElementById(id)); return [s.opacity, s.transform]; };
    return { retry: look('retry-download'), close: look('close-download-error'), refresh: look('refresh-button') };
  });
  assert.deepEqual(seen.retry, ['1', 'none']);
  assert.deepEqual(seen.close, ['1', 'none']);
  assert.equal(seen.refresh[0], '0', 'the overlay keeps its own buttons hidden until shown');
}));
