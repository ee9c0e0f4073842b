// The update flow: check, download, progress panel and the download error dialog.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, reject, hold, sequence } from './helpers/harness.mjs';

after(closeHarness);

const base = { get_language_from_config: 'EUR', get_game_status: false };
const FILES = [
  { path: 'Q7Game/CookedPC/a.gpk', hash: 'a'.repeat(64), size: 1000, url: 'http://f/VELMOR/files/Q7Game/CookedPC/a.gpk' },
  { path: 'Q7Game/CookedPC/b.gpk', hash: 'b'.repeat(64), size: 3000, url: 'http://f/VELMOR/files/Q7Game/CookedPC/b.gpk' },
];

// The login page with the shipped home page's progress panel put in, as the
// home page set-up would leave it: a renamed id there fails these tests.
async function withPanel(commands, body) {
  const h = await openPage({ commands: { ...base, ...commands }, storage: { isFirstLaunch: 'false' } });
  try {
    await h.until(pageShown('login'));
    await h.page.evaluate(async () => {
      const home = new DOMParser().parseFromString(await (await fetch('/home.html')).text(), 'text/html');
      document.body.appendChild(document.adoptNode(home.querySelector('.game-status')));
      window.App.launchGameBtn = document.getElementById('launch-game-btn');
      // The page stays where it is; the home page's own set-up is not under test.
      window.App.initializeHomePage = async () => true;
      Object.assign(window.App.state, { gamePath: '/games/velmor', isFirstLaunch: false });
    });
    await body(h);
  } finally {
    await h.close();
  }
}

const panel = () => {
  const text = (id) => document.getElementById(id).textContent;
  return {
    mode: window.App.state.currentUpdateMode,
    status: text('status-string'),
    percent: text('progress-percentage'),
    width: document.getElementById('progress-percentage-div').style.width,
    file: text('current-file'),
    speed: text('download-speed'),
    time: text('time-remaining'),
    launchDisabled: window.App.launchGameBtn.disabled,
  };
};
// What the player can use: LAUNCH GAME and the language selector.
const controls = () => ({
  launch: !document.getElementById('launch-game-btn')?.disabled,
  language: !document.querySelector('.select-wrapper').classList.contains('disabled'),
});
const OFF = { launch: false, language: false };
const t = (h, key) => h.page.evaluate((k) => window.App.t(k), key);
const toasts = () => [...document.querySelectorAll('.custom-notification')].map((el) => el.textContent);

test('formatters and the remaining time', () =>
  withPanel({}, async (h) => {
    const got = await h.page.evaluate(() => {
      const A = window.App;
      const remaining = [];
      A.state.speedHistory = [];
      remaining.push(A.calculateGlobalTimeRemaining(500, 1000, 100));
      remaining.push(A.calculateGlobalTimeRemaining(0, 1000, 0));
      remaining.push(A.calculateGlobalTimeRemaining(1000, 1000, 100));
      remaining.push(A.calculateGlobalTimeRemaining(0, 1e12, 1));
      for (let i = 0; i < 9; i++) A.calculateGlobalTimeRemaining(0, 100, 10);
      const history = [...A.state.speedHistory];
      return {
        size: [undefined, null, 'x', 0, 1023, 1536, 2 ** 50].map((v) => A.formatSize(v)),
        speed: [NaN, -1, Infinity, 0, 1572864].map((v) => A.formatSpeed(v)),
        time: [NaN, -1, 0, 0.9, 60, 3725, 2592000].map((v) => A.formatTime(v)),
        name: ['', undefined, 'dir\\sub/file.gpk', 'a/b/', 'plain.dat'].map((v) => A.getFileName(v)),
        remaining,
        history,
      };
    });
    assert.deepEqual(got.size, ['0 B', '0 B', '0 B', '0.00 B', '1023.00 B', '1.50 KB', '1024.00 TB']);
    assert.deepEqual(got.speed, ['0 B/s', '0 B/s', '0 B/s', '0.00 B/s', '1.50 MB/s']);
    assert.deepEqual(got.time, ['Calculating...', 'Calculating...', '0s', '0s', '1m 0s', '1h 2m 5s', '720h 0m 0s']);
    assert.deepEqual(got.name, ['', '', 'file.gpk', '', 'plain.dat']);
    assert.deepEqual(got.remaining, [5, 0, 0, 2592000]);
    // Ten at most: the eleventh report pushed out the first (100).
    assert.deepEqual(got.history, [1, 10, 10, 10, 10, 10, 10, 10, 10, 10]);
  }));

test('check events, the answer with two files, then the download after 2 s', () =>
  withPanel({ get_files_to_update: hold(), download_all_files: hold() }, async (h) => {
    await h.page.evaluate(() => { window.App.initializeAndCheckUpdates(true); });
    await h.emit('file_check_progress', { current_file: 'Q7Game/CookedPC/a.gpk', progress: 50.0, current_count: 1,
      total_files: 2, elapsed_time: 0.1, files_to_update: 0 });
    await h.advance(40);
    let p = await h.page.evaluate(panel);
    assert.equal(p.mode, 'file_check');
    assert.equal(p.status, await t(h, 'VERIFYING_FILES'));
    assert.equal(p.width, '50%');
    assert.equal(p.percent, '(50%)');
    assert.equal(p.file, 'a.gpk');
    assert.equal(p.launchDisabled, true);

    await h.emit('file_check_completed', { total_files: 2, files_to_update: 2, total_size: 4000,
      total_time_seconds: 0, average_time_per_file_ms: 0.0 });
    await h.release('get_files_to_update', FILES);
    await h.advance(100);
    p = await h.page.evaluate(panel);
    assert.equal(p.status, await t(h, 'FILE_CHECK_COMPLETE'));
    assert.equal(p.width, '0%');  // 0 bytes of the total fetched
    assert.equal((await h.invokes()).some((i) => i.cmd === 'download_all_files'), false);

    await h.advance(2000);
    const calls = (await h.invokes()).filter((i) => i.cmd === 'download_all_files');
    assert.equal(calls.length, 1);
    assert.deepEqual(calls[0].args, { filesToUpdate: FILES });

    await h.emit('download_progress', { file_name: 'Q7Game/CookedPC/b.gpk', progress: 150.0, speed: 1536.0,
      downloaded_bytes: 1000, total_bytes: 4000, total_files: 2, elapsed_time: 1.0, current_file_index: 2 });
    await h.advance(40);
    p = await h.page.evaluate(panel);
    assert.equal(p.status, await t(h, 'DOWNLOADING_FILES'));
    assert.equal(p.width, '100%');  // capped
    assert.equal(p.percent, '(100%)');
    assert.equal(p.speed, '1.50 KB/s');
    assert.equal(p.time, '1s');
    assert.equal(p.file, 'b.gpk');

    await h.emit('download_complete', null);
    await h.release('download_all_files', [1000, 3000]);
    await h.advance(100);
    p = await h.page.evaluate(panel);
    assert.equal(p.status, await t(h, 'NO_UPDATE_REQUIRED'));
    assert.equal(p.launchDisabled, false);
    await h.advance(2000);
    p = await h.page.evaluate(panel);
    assert.equal(p.mode, 'ready');
    assert.equal(p.status, await t(h, 'GAME_READY_TO_LAUNCH'));
    assert.equal(await h.page.evaluate(() => window.App.state.isUpdateAvailable), false);

    // Once per sign-in.
    await h.page.evaluate(() => window.App.initializeAndCheckUpdates(true));
    assert.equal((await h.invokes()).filter((i) => i.cmd === 'get_files_to_update').length, 1);
  }));

test('a failed download opens the dialog whose Retry, Close and backdrop each close it', () =>
  withPanel({ get_files_to_update: FILES, download_all_files: reject('Hash mismatch for file: Q7Game/CookedPC/b.gpk') }, async (h) => {
    await h.page.evaluate(() => { window.App.checkForUpdates(); });
    await h.advance(2200);
    const dialog = () => ({
      display: document.getElementById('download-error-modal').style.display,
      text: document.getElementById('download-error-message').textContent,
    });
    assert.deepEqual(await h.page.evaluate(dialog), { display: 'block', text: 'Hash mismatch for file: Q7Game/CookedPC/b.gpk' });
    assert.ok((await h.page.evaluate(toasts)).includes(await t(h, 'UPDATE_ERROR_MESSAGE')));
    assert.equal(await h.page.evaluate(() => window.App.state.isUpdateAvailable), true);
    assert.equal((await h.page.evaluate(panel)).launchDisabled, false);

    for (const close of [
      () => document.getElementById('retry-download').click(),
      () => document.getElementById('close-download-error').click(),
      () => document.getElementById('download-error-modal').click(),
    ]) {
      await h.page.evaluate(() => window.App.showDownloadErrorModal(''));
      assert.deepEqual(await h.page.evaluate(dialog), { display: 'block', text: 'An error occurred during the download.' });
      await h.page.evaluate(close);
      assert.equal((await h.page.evaluate(dialog)).display, 'none');
    }
    // A click inside the content box leaves it open.
    await h.page.evaluate(() => window.App.showDownloadErrorModal('x'));
    await h.page.evaluate(() => document.getElementById('download-error-message').click());
    assert.equal((await h.page.evaluate(dialog)).display, 'block');
  }));

test('an unreachable list, no game folder and a recheck during a download are told to the player', () =>
  withPanel({ get_files_to_update: reject('error sending request'), download_all_files: hold() }, async (h) => {
    await h.page.evaluate(() => window.App.checkForUpdates());
    await h.advance(40);
    assert.ok((await h.page.evaluate(toasts)).includes(await t(h, 'UPDATE_SERVER_UNREACHABLE')));
    assert.equal((await h.page.evaluate(panel)).mode, null);
    assert.equal((await h.page.evaluate(panel)).launchDisabled, false);

    await h.setAnswer('get_files_to_update', FILES);
    await h.page.evaluate(() => { window.App.state.gamePath = ' '; window.App.checkForUpdates(); });
    await h.advance(2200);
    assert.ok((await h.page.evaluate(toasts)).includes(await t(h, 'FOLDER_NOT_SET')));
    assert.equal((await h.page.evaluate(panel)).launchDisabled, true);
    assert.equal((await h.invokes()).some((i) => i.cmd === 'download_all_files'), false);

    await h.page.evaluate(() => { window.App.state.gamePath = '/games/velmor'; window.App.checkForUpdates(); });
    await h.advance(2200);
    const checks = (await h.invokes()).filter((i) => i.cmd === 'get_files_to_update').length;
    await h.page.evaluate(() => window.App.checkForUpdates());
    await h.advance(40);
    assert.equal((await h.invokes()).filter((i) => i.cmd === 'get_files_to_update').length, checks);
    assert.ok((await h.page.evaluate(toasts)).includes(await t(h, 'DOWNLOADING_FILES')));
  }));

test('a sign-in keeps both controls off from the check to the end of its download, whenever the home set-up lands', async () => {
  const h = await openPage({
    commands: {
      ...base, set_auth_info: null, check_server_connection: true,
      login: JSON.stringify({ Msg: 'ok', Return: { AuthKey: 'AQsealed', UserNo: '12345', CharacterCount: '1', Permission: '0' } }),
      // The sign-in's own home set-up reads the folder first; the router's, which
      // ends its page transition, waits here until the update flow has started.
      get_game_path_from_config: sequence('/games/velmor', hold(), '/games/velmor'),
      get_files_to_update: FILES, download_all_files: hold(),
    },
    storage: { isFirstLaunch: 'false' },
  });
  try {
    await h.until(pageShown('login'));
    await h.page.fill('#username', 'player');
    await h.page.fill('#password', 'secret');
    await h.page.click('#login-button');
    await h.until(() => {
      const cmds = window.__velmorTest.invokes().map((c) => c.cmd);
      return cmds.includes('get_files_to_update') && cmds.filter((c) => c === 'get_game_path_from_config').length === 2;
    });
    await h.release('get_game_path_from_config', '/games/velmor');
    await h.advance(200);
    assert.deepEqual(await h.page.evaluate(controls), OFF, 'in the pause before the download');
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'download_all_files'));
    await h.emit('download_progress', { file_name: 'Q7Game/CookedPC/a.gpk', progress: 10.0, speed: 100.0,
      downloaded_bytes: 100, total_bytes: 4000, total_files: 2, elapsed_time: 1.0, current_file_index: 1 });
    await h.advance(100);
    assert.deepEqual(await h.page.evaluate(controls), OFF, 'during the download');
    await h.release('download_all_files', [1000, 3000]);
    await h.advance(100);
    assert.deepEqual(await h.page.evaluate(controls), { launch: true, language: true });
  } finally {
    await h.close();
  }
});

test('RECHECK between a check\'s answer and its download is refused, and the controls stay off', () =>
  withPanel({ get_files_to_update: hold(), download_all_files: hold() }, async (h) => {
    const count = async (cmd) => (await h.invokes()).filter((i) => i.cmd === cmd).length;
    const recheckRefused = async (when) => {
      await h.page.evaluate(() => { window.App.checkForUpdates(); });
      await h.advance(20);
      assert.equal(await count('get_files_to_update'), 1, when);
      assert.deepEqual(await h.page.evaluate(controls), OFF, when);
    };
    await h.page.evaluate(() => { window.App.checkForUpdates(); });
    // As the back end sends it: the completed event, then the answer.
    await h.emit('file_check_completed', { total_files: 2, files_to_update: 2, total_size: 4000,
      total_time_seconds: 0, average_time_per_file_ms: 0.0 });
    await h.advance(1000);
    await h.release('get_files_to_update', FILES);
    await h.advance(20);
    await recheckRefused('just after the answer');
    assert.ok((await h.page.evaluate(toasts)).includes(await t(h, 'DOWNLOADING_FILES')));
    // The completion step's delay ends a second before the download's.
    await h.until(() => window.App.state.isUpdateComplete === true);
    assert.equal(await count('download_all_files'), 0);
    await recheckRefused('after the completion step');
    await h.until(() => window.__velmorTest.invokes().some((i) => i.cmd === 'download_all_files'));
    assert.equal(await count('download_all_files'), 1);
    assert.deepEqual(await h.page.evaluate(controls), OFF);
  }));

test('"Speed:" and "Time remaining:" show with their values during a download only', async () => {
  const h = await openPage({
    commands: { ...base, set_auth_info: null, check_server_connection: true, get_game_path_from_config: '/games/velmor',
      get_files_to_update: hold(), download_all_files: hold() },
    storage: { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1', isFirstLaunch: 'false' },
  });
  // Labels and values of the home page's download line, each seen or not.
  const seen = () => [...document.querySelectorAll('#download-speed-div > *')]
    .map((el) => `${el.textContent}:${el.checkVisibility({ visibilityProperty: true, opacityProperty: true })}`);
  const allHidden = (list) => list.every((entry) => entry.endsWith(':false'));
  try {
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
    await h.advance(100);
    assert.ok(allHidden(await h.page.evaluate(seen)), `during the check: ${await h.page.evaluate(seen)}`);
    await h.release('get_files_to_update', FILES);
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'download_all_files'));
    await h.emit('download_progress', { file_name: 'Q7Game/CookedPC/a.gpk', progress: 10.0, speed: 1024.0,
      downloaded_bytes: 100, total_bytes: 4000, total_files: 2, elapsed_time: 1.0, current_file_index: 1 });
    await h.advance(100);
    assert.deepEqual(await h.page.evaluate(seen),
      [`${await t(h, 'SPEED_LABEL')}:true`, '1.00 KB/s:true', `${await t(h, 'TIME_REMAINING_LABEL')}:true`, '3s:true']);
    await h.release('download_all_files', [1000, 3000]);
    await h.advance(2200);
    assert.ok(allHidden(await h.page.evaluate(seen)), `after the download: ${await h.page.evaluate(seen)}`);
  } finally {
    await h.close();
  }
});
