// Each state of the window as a player sees it at 1282 x 759: dialogs stand
// in the middle, no box cuts its text, headings stand out, and the controls
// are usable only where the state allows. Screenshots land in shotFolder().
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, closeHarness, pageShown, hold, reject } from './helpers/harness.mjs';
import { repoRoot } from './helpers/assets.mjs';
import { clipsIn, offCentreIn, readPixels, settle, shoot } from './helpers/look.mjs';

after(closeHarness);

const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0',
  privilege: '0', isFirstLaunch: 'false' };
const base = {
  get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_files_to_update: [], get_game_path_from_config: '/games/velmor', is_game_running: false,
};
const WEB = 'http://127.0.0.1:47802';
const picture = (name) => readFileSync(join(repoRoot, 'tools', 'test_service', 'images', name));
const NEWS = {
  WARTUNG_enabled: true,
  WARTUNG_info_text: 'Maintenance until 18:00 today; thank you for waiting',
  News_img_url: `${WEB}/static/news/season.jpg`,
  News_side_title_text: 'The Nordmark season opens',
  News_side_text: 'New quests, a new dungeon and the winter market await you in Nordmark.',
  Advertisement_left_img_url: `${WEB}/static/news/experience.jpg`, Advertisement_left_text: 'Double experience weekend',
  Advertisement_mid_img_url: `${WEB}/static/news/tournament.jpg`, Advertisement_mid_text: 'Guild tournament: sign up now',
  Advertisement_right_img_url: `${WEB}/static/news/coins.jpg`, Advertisement_right_text: 'Winter coins offer',
};
const service = (url) => {
  if (url.pathname.endsWith('/Launcher_StartPage_News.json')) return { body: JSON.stringify(NEWS) };
  // The demo pictures of the test service, and its avatar for every player.
  const name = url.pathname.startsWith('/static/avatars/') ? 'avatar.jpg' : url.pathname.split('/').pop();
  if (url.pathname.startsWith('/static/')) return { body: picture(name), contentType: 'image/jpeg' };
  return undefined;
};
// A file name with descenders, as the progress bar shows it.
const FILE = 'Q7Game/CookedPC/Sound_Data/Packages/PC_Skill_Jumpy.gpk';

async function withWindow(options, body) {
  const h = await openPage({ storage: session, service, ...options, commands: { ...base, ...options.commands } });
  try {
    await body(h);
    assert.deepEqual(h.pageErrors, []);
  } finally {
    await h.close();
  }
}

const homeReady = async (h) => {
  await h.until(pageShown('home'));
  await h.until(() => !!document.getElementById('AdTextId3')?.textContent);
  await h.until(() => [...document.images].every((img) => img.complete));
};
const clips = (h, selectors) => h.page.evaluate(clipsIn, selectors);
const offCentre = (h, selector) => h.page.evaluate(offCentreIn, selector);
const assertCentred = async (h, selector) => {
  const { dx, dy } = await offCentre(h, selector);
  assert.ok(Math.abs(dx) <= 3 && Math.abs(dy) <= 3, `${selector} is ${Math.round(dx)},${Math.round(dy)} px off the centre`);
};
const controls = () => {
  const launch = document.getElementById('launch-game-btn');
  return {
    launch: launch ? !launch.disabled && !launch.classList.contains('disabled') : null,
    language: !document.querySelector('.select-wrapper').classList.contains('disabled'),
  };
};

test('the home page with news: every tile shows its text whole, the avatar stands clear of the links', () =>
  withWindow({}, async (h) => {
    await homeReady(h);
    await settle(h);
    await shoot(h, 'home');
    assert.deepEqual(await clips(h, ['#NewsSideTitleTextId', '#NewsTextId', '#NewsWartungImgId', '#NewsWartungTextId',
      '#AdTextId1', '#AdTextId2', '#AdTextId3', '#dl-status-string', '.launch-game']), []);
    const layout = await h.page.evaluate(() => {
      const box = (sel) => document.querySelector(sel).getBoundingClientRect();
      const text = document.createRange();
      text.selectNodeContents(document.getElementById('NewsWartungTextId'));
      return { banner: box('#NewsWartungImgId'), box: box('#NewsWartungTextId'), lines: text.getClientRects().length,
        avatar: box('.btn-user-avatar'), forum: box('.top-button-frame .top-button') };
    });
    assert.ok(layout.lines >= 2, 'the maintenance text takes two lines');
    assert.ok(layout.box.height >= 70, `maintenance box ${layout.box.height} px high`);
    assert.ok(layout.box.top >= layout.banner.bottom, 'the box stands under the banner');
    assert.ok(layout.forum.left - layout.avatar.right >= 8, `avatar ${layout.forum.left - layout.avatar.right} px from "Forum"`);
    assert.deepEqual(await h.page.evaluate(controls), { launch: true, language: true });
    // The demo pictures fit their tiles: covering the tile crops nothing.
    const crops = await h.page.evaluate(() => ['NewsImgId', 'AdImgId1', 'AdImgId2', 'AdImgId3'].map((id) => {
      const img = document.getElementById(id);
      const r = img.getBoundingClientRect();
      return Math.abs((img.naturalWidth / img.naturalHeight) / (r.width / r.height) - 1) < 0.02;
    }));
    assert.deepEqual(crops, [true, true, true, true]);
  }));

test('the connection overlay stands in the middle while checking and after a failure', () =>
  withWindow({ commands: { check_server_connection: hold() } }, async (h) => {
    await h.until(() => document.getElementById('loading-modal').classList.contains('show'));
    await settle(h);
    await shoot(h, 'overlay-checking');
    await assertCentred(h, '.loading-content');
    assert.deepEqual(await clips(h, ['#loading-message']), []);
    const buttons = () => ['refresh-button', 'quit-button'].map((id) => getComputedStyle(document.getElementById(id)).display);
    assert.deepEqual(await h.page.evaluate(buttons), ['none', 'none']);

    await h.release('check_server_connection', reject('error sending request: connection refused'));
    await h.until(() => document.getElementById('loading-error').style.display === 'block');
    await settle(h);
    await shoot(h, 'overlay-failed');
    await assertCentred(h, '.loading-content');
    assert.deepEqual(await clips(h, ['#loading-message', '#loading-error', '#refresh-button', '#quit-button']), []);
    // Refresh and EXIT are the way out: shown, enabled and not covered.
    const reachable = await h.page.evaluate(() => ['refresh-button', 'quit-button'].map((id) => {
      const el = document.getElementById(id);
      const r = el.getBoundingClientRect();
      return !el.disabled && document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === el;
    }));
    assert.deepEqual(reachable, [true, true]);
  }));

test('a download in progress shows the file name whole and keeps LAUNCH GAME and the language locked', () =>
  withWindow({ commands: {
    get_files_to_update: [{ path: FILE, hash: 'a'.repeat(64), size: 4096, url: `http://127.0.0.1:47803/VELMOR/${FILE}` }],
    download_all_files: hold(),
  } }, async (h) => {
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'download_all_files'));
    await h.emit('download_progress', { file_name: FILE, progress: 35.0, speed: 1572864.0, downloaded_bytes: 1434,
      total_bytes: 4096, total_files: 1, elapsed_time: 1.0, current_file_index: 1 });
    await settle(h);
    await shoot(h, 'download');
    assert.equal(await h.page.evaluate(() => document.getElementById('current-file').textContent), 'PC_Skill_Jumpy.gpk');
    assert.deepEqual(await clips(h, ['#dl-status-string', '#progress-percentage', '#current-file', '#download-speed', '#time-remaining']), []);
    assert.deepEqual(await h.page.evaluate(controls), { launch: false, language: false });
  }));

test('the download error dialog stands in the middle with its message whole', () =>
  withWindow({ commands: {
    get_files_to_update: [{ path: FILE, hash: 'a'.repeat(64), size: 4096, url: `http://127.0.0.1:47803/VELMOR/${FILE}` }],
    download_all_files: reject(`Hash mismatch for file: ${FILE}`),
  } }, async (h) => {
    await h.until(() => document.getElementById('download-error-modal').style.display === 'block');
    await settle(h);
    await shoot(h, 'download-error');
    await assertCentred(h, '.download-error-modal-content');
    assert.deepEqual(await clips(h, ['.download-error-modal-content h2', '#download-error-message', '#retry-download', '#close-download-error']), []);
  }));

test('the first-launch welcome stands in the middle with its texts whole', () =>
  withWindow({ storage: { ...session, isFirstLaunch: 'true' } }, async (h) => {
    await h.until(() => !!document.getElementById('first-launch-modal'));
    await settle(h);
    await shoot(h, 'welcome');
    await assertCentred(h, '.first-launch-content');
    assert.deepEqual(await clips(h, ['.first-launch-content h2', '.first-launch-content p', '#set-game-path-btn']), []);
  }));

for (const [name, reach, key] of [
  ['not-found', (h) => h.page.evaluate(() => { window.location.hash = 'no-such-page'; }), 'PAGE_NOT_FOUND'],
  ['loading-error', (h) => h.page.evaluate(() => {
    window.__load = window.App.loadAsyncContent;
    window.App.loadAsyncContent = async () => { throw new Error('HTTP error! status: 500'); };
    // Refused while signed out, so the sign-in page is loaded again.
    window.App.Router.navigate('home');
  }), 'LOADING_ERROR'],
]) {
  test(`the ${name} page can be read and leads back to the sign-in page`, () =>
    withWindow({ storage: {} }, async (h) => {
      await h.until(pageShown('login'));
      await reach(h);
      await h.until(() => !!document.querySelector('#app h1'));
      await settle(h);
      const png = await shoot(h, name);
      const heading = await h.page.evaluate(() => {
        const el = document.querySelector('#app h1');
        const r = el.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(el);
        const t = range.getBoundingClientRect();
        return { text: el.textContent, uncovered: document.elementFromPoint(t.left + t.width / 2, t.top + t.height / 2) === el,
          box: { x: t.left, y: t.top, width: t.width, height: t.height }, inside: r.top >= 0 };
      });
      assert.equal(heading.text, await h.page.evaluate((k) => window.App.t(k), key));
      assert.ok(heading.uncovered, 'nothing lies over the heading');
      const { contrast } = await readPixels(h.page, png, [], heading.box);
      assert.ok(contrast >= 4.5, `heading contrast ${contrast.toFixed(2)}`);

      await h.page.evaluate(() => { if (window.__load) window.App.loadAsyncContent = window.__load; });
      await h.page.click('#app .page button');
      await h.until(pageShown('login'));
      assert.ok(await h.page.evaluate(() => !!document.getElementById('login-button') && !document.querySelector('#app h1')));
    }));
}
