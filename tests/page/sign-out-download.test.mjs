// A download keeps running across a sign-out and a new sign-in: the home page
// the sign-in brings draws the whole progress panel at once, and every
// progress event after it fills every field.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, hold } from './helpers/harness.mjs';

after(closeHarness);

const MB = 1024 * 1024;
const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0',
  privilege: '0', isFirstLaunch: 'false' };
const FILES = [
  { path: 'Q7Game/CookedPC/a.gpk', hash: 'a'.repeat(64), size: 10 * MB, url: 'http://f/VELMOR/Q7Game/CookedPC/a.gpk' },
  { path: 'Q7Game/CookedPC/b.gpk', hash: 'b'.repeat(64), size: 30 * MB, url: 'http://f/VELMOR/Q7Game/CookedPC/b.gpk' },
];
const commands = {
  get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_game_path_from_config: '/games/velmor', get_files_to_update: FILES, download_all_files: hold(),
  handle_logout: null,
  login: JSON.stringify({ Msg: 'ok', Return: { AuthKey: 'sealed', UserNo: '42', CharacterCount: '1,2', Permission: '0' } }),
};

// Events of the run at one steady speed, so the remaining time is the bytes
// left over that speed; each with the panel it must show.
const progress = (index, file, downloaded) => ({
  file_name: `Q7Game/CookedPC/${file}`, progress: (index / 2) * 100, speed: 1.5 * MB, downloaded_bytes: downloaded,
  total_bytes: 40 * MB, total_files: 2, elapsed_time: 1.0, current_file_index: index,
});
const EVENTS = [
  [progress(1, 'a.gpk', 4 * MB), { counter: '(1/2)', downloaded: '4.00 MB', percent: '(50%)', bar: '50%',
    file: 'a.gpk', time: '24s' }],
  [progress(2, 'b.gpk', 13 * MB), { counter: '(2/2)', downloaded: '13.00 MB', percent: '(100%)', bar: '100%',
    file: 'b.gpk', time: '18s' }],
  [progress(2, 'b.gpk', 28 * MB), { counter: '(2/2)', downloaded: '28.00 MB', percent: '(100%)', bar: '100%',
    file: 'b.gpk', time: '8s' }],
];
const panelOf = (fields) => ({ status: 'Downloading files...', total: '/ 40.00 MB', speed: '1.50 MB/s', ...fields });

// What the player sees of the panel: a field that is not shown reads null.
function shownPanel() {
  const page = document.querySelector('#home-page:not([data-old])');
  const field = (id) => {
    const el = page.querySelector(`#${id}`);
    return el.checkVisibility({ visibilityProperty: true }) ? el.textContent : null;
  };
  return {
    status: field('status-string'), counter: field('files-progress'), downloaded: field('downloaded-size'),
    total: field('total-size'), percent: field('progress-percentage'),
    bar: page.querySelector('#progress-percentage-div').style.width, file: field('current-file'),
    speed: field('download-speed'), time: field('time-remaining'),
  };
}

test('sign-out and sign-in during a download: the new home page draws every field, at once and on each event', async () => {
  const h = await openPage({ storage: session, commands });
  const afterRender = () => h.advance(40);
  try {
    await h.until(pageShown('home'));
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'download_all_files'));
    const [first, firstPanel] = EVENTS[0];
    await h.emit('download_progress', first);
    await afterRender();
    assert.deepEqual(await h.page.evaluate(shownPanel), panelOf(firstPanel), 'before the sign-out');

    await h.page.evaluate(() => {
      document.getElementById('home-page').dataset.old = '1';
      document.getElementById('logout-link').click();
    });
    await h.until(pageShown('login'));
    // The first frame of the home page that the sign-in brings.
    await h.page.evaluate((read) => {
      const shown = new Function(`return (${read})()`);
      window.__firstFrame = null;
      const watch = new MutationObserver(() => {
        if (!document.querySelector('#home-page:not([data-old])')) return;
        watch.disconnect();
        requestAnimationFrame(() => { window.__firstFrame = shown(); });
      });
      watch.observe(document.getElementById('app'), { childList: true, subtree: true });
    }, shownPanel.toString());
    await h.page.fill('#username', 'Ragnhild');
    await h.page.fill('#password', 'secret');
    await h.page.click('#login-button');
    await h.until(() => window.__firstFrame !== null);
    assert.deepEqual(await h.page.evaluate(() => window.__firstFrame), panelOf(firstPanel), 'the first frame');
    await h.until(pageShown('home'));

    for (const [event, fields] of EVENTS.slice(1)) {
      await h.emit('download_progress', event);
      await afterRender();
      assert.deepEqual(await h.page.evaluate(shownPanel), panelOf(fields), `after ${event.downloaded_bytes} bytes`);
    }
    assert.deepEqual(h.pageErrors, []);
  } finally {
    await h.close();
  }
});
