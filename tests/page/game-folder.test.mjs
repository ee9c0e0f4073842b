// The game-folder dialog and the first launch: welcome, choosing, cancelling,
// a failed save, the refusal to close without a folder, and the first check.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, reject } from './helpers/harness.mjs';

after(closeHarness);

const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0', privilege: '0' };
const base = {
  get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_files_to_update: [], get_game_path_from_config: '',
};

const t = (h, key) => h.page.evaluate((k) => window.App.t(k), key);
const count = async (h, cmd) => (await h.invokes()).filter((c) => c.cmd === cmd).length;
const look = (h) => h.page.evaluate(() => ({
  welcome: document.querySelectorAll('#first-launch-modal').length,
  dialog: document.getElementById('modal')?.style.display,
  field: document.getElementById('gameFolder')?.value,
  notification: document.getElementById('notification')?.textContent,
  toasts: [...document.querySelectorAll('.custom-notification')].map((el) => el.textContent),
  stored: localStorage.getItem('isFirstLaunch'),
}));

async function withPage(options, body) {
  const h = await openPage({ ...options, commands: { ...base, ...options.commands } });
  try {
    await h.until(pageShown('home'));
    await body(h);
  } finally {
    await h.close();
  }
}

test('first launch: welcome, cancel, refused close, failed save, then a saved folder starts the first check', () =>
  withPage({ storage: session, commands: { select_game_folder: reject('Folder selection cancelled or failed') } }, async (h) => {
    await h.until(() => document.querySelector('#first-launch-modal #set-game-path-btn'));
    await h.advance(600);
    let seen = await look(h);
    assert.equal(seen.welcome, 1);
    assert.equal(seen.dialog, 'flex', 'an empty folder opens the dialog behind the welcome');
    assert.equal(await h.page.textContent('#first-launch-modal h2'), await t(h, 'WELCOME_TO_LAUNCHER'));
    assert.equal(await count(h, 'get_files_to_update'), 0, 'no check before a folder is set');

    await h.page.click('#set-game-path-btn');
    await h.advance(400);
    assert.equal((await look(h)).welcome, 0);
    assert.equal((await look(h)).dialog, 'flex');

    await h.page.click('#gameFolder');
    await h.advance(100);
    seen = await look(h);
    assert.equal(seen.notification, await t(h, 'FOLDER_SELECTION_ERROR'));
    assert.equal(await count(h, 'save_game_path_to_config'), 0);

    await h.page.click('#modal .close');
    await h.advance(600);
    seen = await look(h);
    assert.equal(seen.dialog, 'flex', 'no closing without a folder');
    assert.equal(seen.notification, await t(h, 'FOLDER_NOT_SET'));

    await h.setAnswer('select_game_folder', '/games/Velmor Nordmark');
    await h.setAnswer('save_game_path_to_config', reject('Config file not found'));
    await h.page.click('#gameFolder');
    await h.advance(100);
    seen = await look(h);
    assert.equal(seen.notification, await t(h, 'FOLDER_SELECTION_ERROR'));
    assert.ok(seen.toasts.includes(await t(h, 'GAME_PATH_SAVE_ERROR')));
    assert.equal(seen.field, '/games/Velmor Nordmark', 'the unsaved folder stays in the field');
    assert.equal(seen.dialog, 'flex');
    assert.equal(seen.stored, null, 'the first launch is not over');

    await h.setAnswer('save_game_path_to_config', null);
    await h.setAnswer('get_game_path_from_config', '/games/Velmor Nordmark');
    const connectionChecks = await count(h, 'check_server_connection');
    await h.page.click('#gameFolder');
    await h.until(() => document.getElementById('modal')?.style.display === 'none');
    seen = await look(h);
    assert.equal(seen.stored, 'false');
    assert.ok(seen.toasts.includes(await t(h, 'GAME_PATH_SET_FIRST_LAUNCH')));
    assert.equal(await h.page.evaluate(() => window.App.state.gamePath), '/games/Velmor Nordmark');
    const saves = (await h.invokes()).filter((c) => c.cmd === 'save_game_path_to_config');
    assert.deepEqual(saves.at(-1).args, { path: '/games/Velmor Nordmark' });
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
    assert.equal(await count(h, 'check_server_connection'), connectionChecks + 1);
    assert.deepEqual(h.pageErrors, []);
  }));

test('a later change of folder only saves; a typed text is judged, never saved', () =>
  withPage({ storage: { ...session, isFirstLaunch: 'false' }, commands: {
    get_game_path_from_config: '/games/velmor', select_game_folder: '/games/other', save_game_path_to_config: null,
  } }, async (h) => {
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
    assert.equal((await look(h)).dialog, '', 'a set folder leaves the dialog closed');
    const checks = await count(h, 'get_files_to_update');
    await h.page.evaluate(() => document.getElementById('openModal').click());
    await h.advance(600);
    await h.page.click('#gameFolder');
    await h.until(() => document.getElementById('modal')?.style.display === 'none');
    const seen = await look(h);
    assert.ok(seen.toasts.includes(await t(h, 'GAME_PATH_UPDATED')));
    await h.advance(3000);
    assert.equal(await count(h, 'get_files_to_update'), checks, 'no new check after a change');

    await h.page.evaluate(() => document.getElementById('openModal').click());
    await h.advance(600);
    const saves = await count(h, 'save_game_path_to_config');
    for (const [typed, key] of [['D:/Games/VELMOR', 'FOLDER_FOUND_SUCCESS'], ['/tmp/other', 'FOLDER_NOT_FOUND']]) {
      await h.page.evaluate((text) => {
        const field = document.getElementById('gameFolder');
        field.value = text;
        field.dispatchEvent(new Event('change'));
      }, typed);
      assert.equal((await look(h)).notification, await t(h, key), typed);
    }
    assert.equal(await count(h, 'save_game_path_to_config'), saves);
    // A click on the backdrop closes it now that the field is not empty.
    await h.page.mouse.click(5, 740);
    await h.advance(600);
    assert.equal((await look(h)).dialog, 'none');
  }));

test('a failed read opens the native error dialog and keeps the previous folder', () =>
  withPage({ storage: { ...session, isFirstLaunch: 'false' }, commands: {
    get_game_path_from_config: reject('Failed to load config: line 3: bad section'),
  } }, async (h) => {
    await h.until(() => window.__velmorTest.calls.some((m) => m.kind === 'message'));
    const shown = await h.page.evaluate(() => window.__velmorTest.calls.find((m) => m.kind === 'message'));
    assert.equal(shown.text, `${await t(h, 'GAME_PATH_LOAD_ERROR')} Failed to load config: line 3: bad section`);
    assert.equal(shown.title, await t(h, 'ERROR'));
    assert.equal(shown.type, 'error');
    assert.equal(await h.page.evaluate(() => window.App.state.gamePath), '');
  }));
