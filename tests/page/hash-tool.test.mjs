// The hash-list tool: who sees it, a run with its overlay, a failed run, and
// the subscription that lives only as long as a run.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, reject, hold } from './helpers/harness.mjs';

after(closeHarness);

const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0',
  isFirstLaunch: 'false' };
const base = {
  get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_files_to_update: [], get_game_path_from_config: '/games/velmor',
};

async function withHome(storage, body) {
  const h = await openPage({ storage: { ...session, ...storage }, commands: { ...base, generate_hash_file: hold() } });
  try {
    await h.until(pageShown('home'));
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
    await body(h);
  } finally {
    await h.close();
  }
}

const overlay = () => {
  const get = (id) => document.getElementById(id);
  return {
    shown: get('hash-file-progress-modal').style.display,
    bar: get('hash-file-progress-bar').style.width,
    barText: get('hash-file-progress-bar').textContent,
    file: get('hash-file-current-file').textContent,
    line: get('hash-file-progress-text').textContent,
    success: !!get('hash-success-message'),
    disabled: get('generate-hash-file').disabled,
  };
};
const t = (h, key) => h.page.evaluate((k) => window.App.t(k), key);
const progress = (n, total, file, value = (n / total) * 100) =>
  ({ current_file: file, progress: value, processed_files: n, total_files: total, total_size: n * 10 });

test('the stored privilege decides whether the button shows', async (t2) => {
  const cases = [['3', 'block'], ['2', 'none'], [undefined, 'none'], ['5a', 'block'], ['x3', 'none']];
  for (const [privilege, display] of cases) {
    await t2.test(String(privilege), () => withHome(privilege === undefined ? {} : { privilege }, async (h) => {
      assert.equal(await h.page.evaluate(() => document.getElementById('generate-hash-file').style.display), display);
    }));
  }
});

test('two runs, each with one subscription, and a failed run', () =>
  withHome({ privilege: '3' }, async (h) => {
    // Counts how often a payload is taken in, whatever the number of listeners.
    await h.page.evaluate(() => {
      window.__taken = 0;
      const take = window.App.takeHashFileProgress;
      window.App.takeHashFileProgress = function (p) { window.__taken += 1; return take.call(this, p); };
    });
    await h.page.click('#generate-hash-file');
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'generate_hash_file'));
    let seen = await h.page.evaluate(overlay);
    assert.equal(seen.shown, 'block');
    assert.equal(seen.line, await t(h, 'INITIALIZING_HASH_GENERATION'));
    assert.equal(seen.disabled, true);

    await h.emit('hash_file_progress', progress(1, 3, 'Binaries/ZOLM.exe'));
    seen = await h.page.evaluate(overlay);
    assert.equal(seen.file, `${await t(h, 'PROCESSING_FILE')}: Binaries/ZOLM.exe`);
    assert.equal(seen.line, `${await t(h, 'PROGRESS_TEXT')} 1/3 (33.33%)`);
    assert.deepEqual([seen.bar, seen.barText], ['33.3333%', '33%']);
    // A percentage that is not a number keeps the last one.
    await h.emit('hash_file_progress', progress(2, 3, 'Q7Game/a.upk', null));
    seen = await h.page.evaluate(overlay);
    assert.equal(seen.line, `${await t(h, 'PROGRESS_TEXT')} 2/3 (33.33%)`);
    assert.equal(seen.file, `${await t(h, 'PROCESSING_FILE')}: Q7Game/a.upk`);

    await h.release('generate_hash_file', 'Hash file generated successfully. Processed 3 files with a total size of 30 bytes in 2.5ms');
    await h.advance(50);
    seen = await h.page.evaluate(overlay);
    assert.equal(seen.success, true);
    assert.equal(seen.disabled, false, 'enabled as soon as the command answers');
    assert.equal(await h.page.evaluate(() => window.App.state.isGeneratingHashFile), false);
    await h.advance(5600);
    seen = await h.page.evaluate(overlay);
    assert.deepEqual([seen.shown, seen.success], ['none', false]);

    // Between runs nobody listens.
    const takenAfterFirst = await h.page.evaluate(() => window.__taken);
    await h.emit('hash_file_progress', progress(3, 3, 'late.dat'));
    assert.equal(await h.page.evaluate(() => window.__taken), takenAfterFirst);

    await h.page.click('#generate-hash-file');
    await h.until(() => window.__velmorTest.invokes().filter((c) => c.cmd === 'generate_hash_file').length === 2);
    await h.emit('hash_file_progress', progress(1, 9, 'second.dat'));
    assert.equal(await h.page.evaluate(() => window.__taken), takenAfterFirst + 1, 'one listener in the second run');
    await h.release('generate_hash_file', reject('Cannot read Data/x.dat: Permission denied'));
    await h.advance(700);
    seen = await h.page.evaluate(overlay);
    assert.deepEqual([seen.shown, seen.success, seen.disabled], ['none', false, false]);
    assert.ok(h.consoleLines.some((l) => l.startsWith('Error generating hash file:') && l.includes('Permission denied')));
    assert.equal(await h.page.textContent('#notification'), await t(h, 'HASH_FILE_GENERATION_ERROR'));
    assert.deepEqual(h.pageErrors, []);
  }));
