// The progress bar through a run: within the check and within the download
// its width slides forward; a new phase (the check's end, the download's
// start) starts at its own value, never sliding back from the last phase's.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, hold } from './helpers/harness.mjs';

after(closeHarness);

const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0',
  privilege: '0', isFirstLaunch: 'false' };
const FILES = [
  { path: 'Q7Game/a.gpk', hash: 'a'.repeat(64), size: 1000, url: 'http://f/VELMOR/Q7Game/a.gpk' },
  { path: 'Q7Game/b.gpk', hash: 'b'.repeat(64), size: 3000, url: 'http://f/VELMOR/Q7Game/b.gpk' },
];
const commands = {
  get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_game_path_from_config: '/games/velmor', get_files_to_update: hold(), download_all_files: hold(),
};

// After every render: the bar's width and the width transition it started,
// as [from, to] in per cent of the track.
function recordBar() {
  window.__bar = [];
  const percent = (value, track) => (value.endsWith('px') ? (parseFloat(value) / track) * 100 : parseFloat(value));
  const render = window.App.updateUIElements;
  window.App.updateUIElements = function () {
    render.call(this);
    const bar = document.getElementById('progress-percentage-div');
    if (!bar) return;
    getComputedStyle(bar).width;
    const track = bar.parentElement.clientWidth;
    const slide = bar.getAnimations().filter((a) => a.transitionProperty === 'width').map((a) => {
      const frames = a.effect.getKeyframes();
      return [frames[0].width, frames[frames.length - 1].width].map((v) => Math.round(percent(v, track)));
    })[0] ?? null;
    window.__bar.push({ status: document.getElementById('status-string').textContent, width: bar.style.width, slide });
  };
}

test('the bar slides forward within a phase and starts each new phase at its own value', async () => {
  const h = await openPage({ storage: session, commands });
  const check = (current, progress) => h.emit('file_check_progress', { current_file: `Q7Game/${current}`, progress,
    current_count: 1, total_files: 2, elapsed_time: 0.1, files_to_update: 0 });
  const download = (file, index, downloaded) => h.emit('download_progress', { file_name: `Q7Game/${file}`,
    progress: index * 2, speed: 100, downloaded_bytes: downloaded, total_bytes: 4000, total_files: 50,
    elapsed_time: 1, current_file_index: index });
  try {
    await h.until(pageShown('home'));
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
    await h.advance(100);
    await h.page.evaluate(recordBar);
    const steps = [
      () => check('a.gpk', 50),
      () => check('b.gpk', 100),
      () => h.emit('file_check_completed', { total_files: 2, files_to_update: 2, total_size: 4000,
        total_time_seconds: 0, average_time_per_file_ms: 0.0 }),
      () => h.release('get_files_to_update', FILES),
      () => h.advance(2000),
      () => download('a.gpk', 2, 500),
      () => download('b.gpk', 4, 2000),
    ];
    for (const step of steps) {
      await step();
      await h.advance(40);
    }
    await h.until(() => window.App.state.currentUpdateMode === 'download');
    const frames = await h.page.evaluate(() => window.__bar);
    const backwards = frames.filter((f) => f.slide && f.slide[0] > f.slide[1]);
    assert.deepEqual(backwards, [], 'no slide back');
    const widths = frames.map((f) => f.width).filter((w, i, all) => w !== all[i - 1]);
    assert.deepEqual(widths, ['50%', '100%', '0%', '4%', '8%'], 'the values the bar shows');
    // Where a slide starts depends on how far the one before it had come.
    const slidesTo = (f) => f.slide?.[1];
    const first = (status) => frames.find((f) => f.status === status);
    assert.equal(slidesTo(frames.find((f) => f.width === '100%')), 100, 'the check slides forward');
    assert.deepEqual([first('Downloading files...').width, first('Downloading files...').slide], ['0%', null],
      'the download starts at its own value');
    assert.equal(slidesTo(frames.at(-1)), 8, 'the download slides forward');
  } finally {
    await h.close();
  }
});
