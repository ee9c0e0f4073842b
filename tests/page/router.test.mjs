// The router: session guard, single-flight navigation, failure pages, the
// player's name and avatar.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, reject } from './helpers/harness.mjs';

after(closeHarness);

const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0', privilege: '0' };
const commands = { get_language_from_config: 'EUR', get_game_status: false };

// Counts calls of App methods from the start on, before init runs.
const countCalls = (names) => [(wanted) => {
  window.__counts = {};
  const wrap = () => {
    for (const name of wanted) {
      const original = window.App[name];
      window.App[name] = function (...args) {
        window.__counts[name] = (window.__counts[name] ?? 0) + 1;
        (window.__order ??= []).push(name);
        return original.apply(this, args);
      };
    }
  };
  Object.defineProperty(window, 'App', {
    configurable: true,
    set(value) { Object.defineProperty(window, 'App', { value, writable: true, configurable: true }); wrap(); },
  });
}, names];

async function withPage(options, body) {
  const h = await openPage({ goto: false, commands, ...options });
  try {
    if (options.before) await h.page.addInitScript(...[options.before].flat());
    await h.page.goto(`${h.origin}/index.html${options.hash ?? ''}`);
    await body(h);
  } finally {
    await h.close();
  }
}

test('start-up lands on the page the session allows, loading it once', async (t) => {
  const cases = [
    { name: 'no session', storage: {}, route: 'login', init: 'initLogin', element: '#login-button' },
    { name: 'stored session', storage: session, route: 'home', init: 'initHome', element: '#home-page' },
    { name: 'stored session asking for login', storage: session, hash: '#login', route: 'home', init: 'initHome', element: '#home-page' },
    { name: 'empty authKey still counts', storage: { authKey: '' }, route: 'home', init: 'initHome', element: '#home-page' },
  ];
  for (const c of cases) {
    await t.test(c.name, () => withPage({ storage: c.storage, hash: c.hash, before: countCalls(['loadAsyncContent', c.init, 'updateAllTranslations']) }, async (h) => {
      await h.until(pageShown(c.route));
      await h.advance(200);
      const seen = await h.page.evaluate(([sel]) => ({
        hash: location.hash, title: document.title, counts: window.__counts, order: window.__order,
        pages: document.querySelectorAll('#app .page').length, element: !!document.querySelector(sel),
      }), [c.element]);
      assert.equal(seen.hash, '#' + c.route);
      assert.equal(seen.title, c.route === 'home' ? 'Home' : 'Login');
      assert.equal(seen.counts.loadAsyncContent, 1, 'fragment fetched once');
      assert.equal(seen.counts[c.init], 1, 'page start-up ran once');
      assert.equal(seen.pages, 1);
      assert.ok(seen.element);
      // Translations are applied after the page's start-up method.
      assert.ok(seen.order.lastIndexOf('updateAllTranslations') > seen.order.indexOf(c.init));
    }));
  }
});

test('fragment changes go through the guard', async (t) => {
  await t.test('#login while signed in shows home', () => withPage({ storage: session }, async (h) => {
    await h.until(pageShown('home'));
    await h.page.evaluate(() => { window.App.Router.currentRoute = 'login'; location.hash = 'login'; });
    await h.until(pageShown('home'));
    assert.ok(await h.page.$('#home-page'));
    assert.equal(await h.page.evaluate(() => location.hash), '#home');
  }));
  await t.test('#home while signed out reloads the sign-in page already shown', () => withPage({}, async (h) => {
    await h.until(pageShown('login'));
    await h.page.evaluate(() => { document.querySelector('#username').value = 'typed'; location.hash = 'home'; });
    await h.until(() => location.hash === '#login' && !document.querySelector('#username')?.value && !window.App.Router.isTransitioning);
    assert.equal(await h.page.evaluate(() => document.querySelectorAll('#app .page').length), 1);
  }));
  await t.test('an unknown route shows the not-found heading at once', () => withPage({}, async (h) => {
    await h.until(pageShown('login'));
    await h.page.evaluate(() => { location.hash = 'nowhere'; });
    await h.until(() => document.querySelector('#app h1') !== null);
    const seen = await h.page.evaluate(() => ({
      heading: document.querySelector('#app h1').textContent,
      opacity: getComputedStyle(document.querySelector('#app .page')).opacity,
      indicator: document.getElementById('loading-indicator')?.style.display ?? 'never made',
      route: window.App.Router.currentRoute,
    }));
    assert.deepEqual(seen, { heading: '404 Page not found', opacity: '1', indicator: 'none', route: 'login' });
  }));
});

test('a navigation asked for during another is dropped', () => withPage({ storage: {} }, async (h) => {
  await h.until(() => window.App?.Router?.isTransitioning === true);
  const before = await h.page.evaluate(() => window.App.Router.navigate('home').then(() => window.App.Router.currentRoute));
  assert.equal(before, null, 'the dropped call returns before any page is up');
  assert.ok(h.consoleLines.includes('Transition already in progress, ignoring'));
  await h.until(pageShown('login'));
  assert.equal(await h.page.evaluate(() => document.querySelectorAll('#app .page').length), 1);
}));

test('a failing page start-up shows the loading-error heading as text', () => withPage({
  storage: session,
  before: () => {
    window.addEventListener('DOMContentLoaded', () => {
      window.App.initHome = async () => { throw new Error('boom'); };
      window.App.t = (key) => (key === 'LOADING_ERROR' ? '<img src=x id=injected>' : key);
    }, { once: true });
  },
}, async (h) => {
  await h.until(() => document.querySelector('#app h1') !== null);
  const seen = await h.page.evaluate(() => ({
    heading: document.querySelector('#app h1').textContent,
    injected: !!document.getElementById('injected'),
    indicator: document.getElementById('loading-indicator').style.display,
    route: window.App.Router.currentRoute,
    busy: window.App.Router.isTransitioning,
  }));
  assert.deepEqual(seen, { heading: '<img src=x id=injected>', injected: false, indicator: 'none', route: 'home', busy: false });
}));

test('the home page shows the stored name and falls back to the default avatar, round', () => withPage({
  storage: session,
  service: (url) => (url.pathname === '/static/avatars/42.jpg' ? { status: 404 } : undefined),
}, async (h) => {
  await h.until(pageShown('home'));
  await h.until(() => document.getElementById('user-icon').getAttribute('src') === 'assets/avatar.png');
  const seen = await h.page.evaluate(() => ({
    name: document.getElementById('userName').textContent,
    radius: document.getElementById('user-icon').style.borderRadius,
  }));
  assert.deepEqual(seen, { name: 'Ragnhild', radius: '50%' });
  assert.ok(h.requests.some((u) => u.endsWith('/static/avatars/42.jpg')), 'the avatar was asked of the web host');
  assert.ok(h.consoleLines.includes('Failed to load user avatar, using default'));
}));

test('a rejected language read still reaches the sign-in page', () => withPage({ commands: { get_language_from_config: reject('Config file not found') } }, async (h) => {
  await h.until(pageShown('login'));
  assert.equal(await h.page.textContent('.login1'), 'Login');
}));
