// Translations in the page and the language switch of the title strip.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, reject, hold, sequence } from './helpers/harness.mjs';

after(closeHarness);

async function withPage(commands, body) {
  const h = await openPage({ commands: { get_game_status: false, save_language_to_config: null, ...commands } });
  try {
    await body(h);
  } finally {
    await h.close();
  }
}

const saves = async (h) => (await h.invokes()).filter((c) => c.cmd === 'save_language_to_config');
const pick = async (h, label) => {
  await h.page.click('.select-styled');
  await h.advance(320);
  await h.page.click(`.select-options li:text-is("${label}")`);
  await h.advance(100);
};
const texts = (h) => h.page.evaluate(() => ({
  title: document.querySelector('.login1').textContent,
  button: document.getElementById('login-button').textContent,
  placeholder: document.getElementById('username').placeholder,
  status: document.getElementById('game-status').textContent,
  face: document.querySelector('.select-styled').textContent,
  hidden: document.getElementById('language-selector').value,
}));

test('static texts stand until the translations come', () => withPage({ get_language_from_config: hold() }, async (h) => {
  await h.advance(100);
  const before = await h.page.evaluate(() => ({
    loading: document.getElementById('loading-message').textContent,
    back: document.getElementById('exitButton').textContent,
    face: document.querySelector('.select-styled').textContent,
    status: document.getElementById('game-status').textContent,
  }));
  assert.deepEqual(before, { loading: 'Cheking updates...', back: 'RETURN', face: 'ENGLISH', status: '' });
  await h.release('get_language_from_config', 'EUR');
  await h.until(pageShown('login'));
  const afterwards = await h.page.evaluate(() => ({
    loading: document.getElementById('loading-message').textContent,
    back: document.getElementById('exitButton').textContent,
    refresh: document.getElementById('refresh-button').textContent,
  }));
  assert.deepEqual(afterwards, { loading: 'Checking updates...', back: 'BACK', refresh: 'REFRESH' });
}));

test('no settings file: English, the document face, and no save', () => withPage({ get_language_from_config: reject('Config file not found') }, async (h) => {
  await h.until(pageShown('login'));
  assert.deepEqual(await texts(h), {
    title: 'Login', button: 'LOGIN', placeholder: 'Username', status: 'Game is not running', face: 'ENGLISH', hidden: 'GER',
  });
  // The document's own entries only change the face until the next start.
  await pick(h, 'GERMAN');
  await h.advance(400);
  const seen = await texts(h);
  assert.equal(seen.face, 'GERMAN');
  assert.equal(seen.title, 'Login');
  assert.deepEqual(await saves(h), []);
  assert.equal(await h.page.evaluate(() => window.App.currentLanguage), 'EUR');
}));

test('the stored language is shown at start', () => withPage({ get_language_from_config: 'GER' }, async (h) => {
  await h.until(pageShown('login'));
  assert.deepEqual(await texts(h), {
    title: 'Anmelden', button: 'ANMELDEN', placeholder: 'Benutzername', status: 'Spiel läuft nicht', face: 'GERMAN', hidden: 'GER',
  });
}));

test('picking FRENCH saves FRA and switches the whole page', () => withPage({ get_language_from_config: 'EUR', get_game_status: true }, async (h) => {
  await h.until(pageShown('login'));
  await pick(h, 'FRENCH');
  await h.until(() => document.querySelector('.select-styled').textContent === 'FRENCH');
  assert.deepEqual(await saves(h), [{ cmd: 'save_language_to_config', args: { language: 'FRA' } }]);
  const seen = await texts(h);
  assert.equal(seen.title, 'Connexion');
  assert.equal(seen.button, 'CONNEXION');
  assert.equal(seen.placeholder, "Nom d'utilisateur");
  const state = await h.page.evaluate(() => ({ lang: window.App.currentLanguage, running: window.App.state.isGameRunning }));
  assert.deepEqual(state, { lang: 'FRA', running: true });
  // Picking the language in use sends nothing more.
  await pick(h, 'FRENCH');
  await h.advance(400);
  assert.equal((await saves(h)).length, 1);
  assert.equal(await h.page.evaluate(() => document.querySelector('.select-options').style.display), 'none');
}));

test('a failed save leaves the page in its language', () => withPage({
  get_language_from_config: 'EUR', save_language_to_config: reject('Failed to save config: disk full'),
}, async (h) => {
  await h.until(pageShown('login'));
  await pick(h, 'RUSSIAN');
  await h.advance(400);
  const seen = await texts(h);
  assert.equal(seen.face, 'ENGLISH');
  assert.equal(seen.title, 'Login');
  assert.equal(await h.page.evaluate(() => window.App.currentLanguage), 'EUR');
  assert.equal(h.pageErrors.length, 0, 'nothing left unhandled');
}));

test('the selector can be disabled', () => withPage({ get_language_from_config: 'EUR' }, async (h) => {
  await h.until(pageShown('login'));
  await h.page.evaluate(() => window.App.toggleLanguageSelector(false));
  await h.page.locator('.select-styled').click({ force: true });
  await h.advance(400);
  const seen = await h.page.evaluate(() => ({
    open: document.querySelector('.select-options').style.display === 'block',
    dim: getComputedStyle(document.querySelector('.select-wrapper')).opacity,
  }));
  assert.deepEqual(seen, { open: false, dim: '0.4' });
}));

test('t() looks up, falls back to the key and fills placeholders', () => withPage({ get_language_from_config: 'EUR' }, async (h) => {
  await h.until(pageShown('login'));
  const seen = await h.page.evaluate(() => {
    const App = window.App;
    const out = {
      launchError: App.t('GAME_LAUNCH_ERROR', 'no client'),
      refresh: App.t('REFRESH'),
      missing: App.t('NO_SUCH_{0}_{1}', 'A'),
      falsy: App.t('X{0}Y{1}', 0, ''),
    };
    App.currentLanguage = 'FRA';
    out.recheck = App.t('RECHECK_GAME_FILES');
    App.currentLanguage = 'XXX';
    out.unknownLanguage = App.t('LOGIN_TITLE');
    App.currentLanguage = 'EUR';
    return out;
  });
  assert.deepEqual(seen, {
    launchError: 'Error launching game: ', refresh: 'REFRESH', missing: 'NO_SUCH_A_', falsy: 'XY',
    recheck: 'RECHECK_GAME_FILES', unknownLanguage: 'LOGIN_TITLE',
  });
}));

const SESSION = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0',
  privilege: '0', isFirstLaunch: 'false' };
const HOME = { get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_game_path_from_config: '/games/velmor', handle_logout: null, clear_cache: null, save_language_to_config: null };
// The list as the player sees it, read at once after a click: open, and
// whether the face's arrow says so.
const list = () => ({
  open: document.querySelector('.select-options').style.display === 'block',
  arrowUp: document.querySelector('.select-styled').classList.contains('active'),
});

test('after sign-out one click on the face opens the list and the next closes it, the arrow following', async () => {
  const h = await openPage({ storage: SESSION, commands: { ...HOME, get_files_to_update: [] } });
  try {
    await h.until(pageShown('home'));
    await h.page.click('.btn-user-avatar');
    await h.advance(400);
    await h.page.click('#logout-link');
    await h.until(pageShown('login'));
    for (const open of [true, false, true]) {
      await h.page.click('.select-styled');
      // An opening list is open before its first frame; a closing one fades.
      const now = await h.page.evaluate(list);
      assert.deepEqual(open ? now : { arrowUp: now.arrowUp }, open ? { open, arrowUp: open } : { arrowUp: false });
      await h.advance(400);
      assert.deepEqual(await h.page.evaluate(list), { open, arrowUp: open });
    }
    assert.equal(await h.page.evaluate(() => document.querySelector('.select-options').style.opacity), '1');
  } finally {
    await h.close();
  }
});

test('a check that starts while the list is open closes it, and a pick during the check is refused', async () => {
  const h = await openPage({ storage: SESSION, commands: { ...HOME, get_files_to_update: sequence([], hold()) } });
  try {
    await h.until(pageShown('home'));
    await h.until(() => window.App.state.currentUpdateMode === 'ready');
    // The language list open, then RECHECK & REPAIR from the user menu.
    await h.page.click('.select-styled');
    await h.advance(400);
    await h.page.click('.btn-user-avatar');
    await h.advance(400);
    await h.page.click('#check-game-files');
    await h.until(() => window.App.state.isCheckingForUpdates);
    // A pick that lands while the list fades out.
    await h.page.evaluate(() => document.querySelector('.select-options li[rel="FRA"]').click());
    await h.advance(400);
    assert.deepEqual(await h.page.evaluate(list), { open: false, arrowUp: false });
    assert.deepEqual(await saves(h), []);
    assert.equal(await h.page.evaluate(() => window.App.currentLanguage), 'EUR');

    await h.release('get_files_to_update', []);
    await h.until(() => !window.App.state.isCheckingForUpdates);
    await pick(h, 'FRENCH');
    await h.until(() => document.querySelector('.select-styled').textContent === 'FRENCH');
    assert.deepEqual(await saves(h), [{ cmd: 'save_language_to_config', args: { language: 'FRA' } }]);
  } finally {
    await h.close();
  }
});
