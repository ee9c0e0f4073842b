// Each state of the window as a player sees it at 1282 x 759: dialogs stand
// in the middle, no box cuts its text, headings stand out, and the controls
// are usable only where the state allows. Screenshots land in shotFolder().
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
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
const picture = (name) => {
  const file = join(repoRoot, 'tools', 'test_service', 'images', name);
  return existsSync(file) ? readFileSync(file) : null;
};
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
// Texts that need two lines or more in their boxes: they fit, the box taking
// the lines it needs, or end in an ellipsis.
const LONG_NEWS = {
  ...NEWS,
  WARTUNG_info_text: 'Maintenance of the login servers from 16:00 to 18:00 today: the shop, the guild halls and '
    + 'the auction house stay closed until then. Thank you for waiting, heroes of Nordmark!',
  News_side_title_text: 'The Nordmark season opens with the winter market',
  News_side_text: 'New quests, a new dungeon and the winter market await you in Nordmark. The frost giants have '
    + 'come down from the mountains, and the jarls call every guild to the defence of the fjords. Those who '
    + 'stand fast earn the new winter armour.',
  Advertisement_left_text: 'Double experience weekend for every hero of Nordmark',
  Advertisement_mid_text: 'Guild tournament: sign up with your guild now',
  Advertisement_right_text: 'Winter coins offer: a third more coins until Sunday',
};
// Far more than any box holds, a word longer than a line, and a picture the
// web host does not have.
const endless = (text, times) => Array.from({ length: times }, () => text).join(' ');
const VERY_LONG_NEWS = {
  ...LONG_NEWS,
  WARTUNG_info_text: endless(LONG_NEWS.WARTUNG_info_text, 3),
  News_side_title_text: endless('The Nordmark season opens with the winter market,', 4),
  News_side_text: `${endless(LONG_NEWS.News_side_text, 6)} https://velmor.example/news/2024/winter-season/frost-giants-and-the-winter-market`,
  Advertisement_left_text: endless(LONG_NEWS.Advertisement_left_text, 4),
  Advertisement_mid_img_url: `${WEB}/static/news/no-such-picture.jpg`,
  Advertisement_mid_text: 'Guild_tournament:_sign_up_with_your_guild_now_before_the_frost_giants_come',
  Advertisement_right_text: endless(LONG_NEWS.Advertisement_right_text, 4),
};
const LONG_NAME = 'Ragnhild_Sigrunsdottir_of_the_Northern_Fjords';
const serviceWith = (news) => (url) => {
  if (url.pathname.endsWith('/Launcher_StartPage_News.json')) return { body: JSON.stringify(news) };
  // The demo pictures of the test service, and its avatar for every player.
  const name = url.pathname.startsWith('/static/avatars/') ? 'avatar.jpg' : url.pathname.split('/').pop();
  const body = url.pathname.startsWith('/static/') ? picture(name) : null;
  return body ? { body, contentType: 'image/jpeg' } : undefined;
};
const service = serviceWith(NEWS);
// A file name with descenders, as the progress bar shows it.
const FILE = 'Q7Game/CookedPC/Sound_Data/Packages/PC_Skill_Jumpy.gpk';
const FILE_ENTRY = { path: FILE, hash: 'a'.repeat(64), size: 4096, url: `http://127.0.0.1:47803/VELMOR/${FILE}` };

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
const NEWS_TEXTS = ['#NewsSideTitleTextId', '#NewsTextId', '#NewsWartungImgId', '#NewsWartungTextId', '#AdTextId1',
  '#AdTextId2', '#AdTextId3'];
const PANEL_TEXTS = ['#dl-status-string', '#progress-percentage', '#current-file', '#download-speed', '#time-remaining',
  '.launch-game'];
const launchBox = (h) => h.page.evaluate(() => {
  const r = document.getElementById('launch-game-btn').getBoundingClientRect();
  return [r.left, r.top, r.width, r.height].map(Math.round);
});
const progress = (percent, file = FILE) => ({ file_name: file, progress: percent, speed: 1572864.0, downloaded_bytes: 1434,
  total_bytes: 4096, total_files: 1, elapsed_time: 1.0, current_file_index: 1 });

// The contrast of the file name over the filled and over the empty part of
// the bar, with the bar's edge put in the middle of the name.
async function fileNameContrast(h, name, file) {
  const edge = await h.page.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('current-file'));
    const text = range.getBoundingClientRect();
    const bar = document.querySelector('.outer-progress').getBoundingClientRect();
    return ((text.left + text.width / 2 - bar.left) / bar.width) * 100;
  });
  await h.emit('download_progress', progress(edge, file));
  await settle(h);
  const png = await shoot(h, `download-${name}`);
  const parts = await h.page.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('current-file'));
    const text = range.getBoundingClientRect();
    const fill = document.getElementById('progress-percentage-div').getBoundingClientRect();
    const box = (left, right) => ({ x: left, y: text.top, width: right - left, height: text.height });
    return { filled: box(text.left, fill.right - 1), empty: box(fill.right + 1, text.right) };
  });
  assert.ok(parts.filled.width >= 20 && parts.empty.width >= 20, `the bar's edge in the file name: ${JSON.stringify(parts)}`);
  return {
    filled: (await readPixels(h.page, png, [], parts.filled)).contrast,
    empty: (await readPixels(h.page, png, [], parts.empty)).contrast,
  };
}

// An ellipsis comes only where a news box's room is full: every box's room
// holds two lines, the big tile's text six.
async function assertRoomFilled(h, state) {
  const shortened = await h.page.evaluate((selectors) => selectors.map((sel) => {
    const el = document.querySelector(sel);
    return [sel, el.title === '' ? null : Number(getComputedStyle(el).webkitLineClamp)];
  }).filter(([, lines]) => lines !== null), NEWS_TEXTS);
  for (const [sel, lines] of shortened) {
    assert.ok(lines >= (sel === '#NewsTextId' ? 6 : 2), `${sel} ends in an ellipsis after ${lines} lines while ${state}`);
  }
}

// The home page with each kind of news text, player name and language. The
// page goes through a check and a download to be ready; LAUNCH GAME keeps one
// place in every state and language.
const FIXTURES = [
  { name: 'short', news: NEWS, player: 'Ragnhild', language: 'EUR', boxLines: 2 },
  // Signed in on the page: the news comes while the home page slides in.
  { name: 'long', news: LONG_NEWS, player: LONG_NAME, language: 'GER', signIn: true },
  { name: 'very-long', news: VERY_LONG_NEWS, player: 'Ragnhild', language: 'FRA',
    file: `Q7Game/CookedPC/${'Sound_Data_Packages_PC_Skill_Jumpy_'.repeat(4)}.gpk` },
  { name: 'very-long-name', news: VERY_LONG_NEWS, player: LONG_NAME.repeat(3), language: 'RUS' },
];
let launchPlace = null;
for (const fixture of FIXTURES) {
  test(`the home page with ${fixture.name} texts in ${fixture.language}: every text whole or ellipsised, LAUNCH GAME in its place`, () =>
    withWindow({
      storage: fixture.signIn ? { isFirstLaunch: 'false' } : { ...session, userName: fixture.player },
      service: serviceWith(fixture.news),
      commands: { get_language_from_config: fixture.language, get_files_to_update: hold(), download_all_files: hold(),
        login: JSON.stringify({ Return: { AuthKey: 'sealed', UserNo: '42', CharacterCount: '1,2', Permission: '0' }, Msg: 'ok' }) },
    }, async (h) => {
      const places = [];
      if (fixture.signIn) {
        await h.until(pageShown('login'));
        await h.page.fill('#username', fixture.player);
        await h.page.fill('#password', 'secret');
        await h.page.click('#login-button');
      }
      await h.until(pageShown('home'));
      await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
      await h.until(() => !!document.getElementById('AdTextId3')?.textContent);
      await settle(h);
      places.push(['checking', await launchBox(h)]);
      await assertRoomFilled(h, 'checking');

      await h.release('get_files_to_update', [FILE_ENTRY]);
      await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'download_all_files'));
      await h.emit('download_progress', progress(35.0, fixture.file));
      await settle(h);
      const contrast = await fileNameContrast(h, fixture.name, fixture.file);
      assert.ok(contrast.filled >= 4.5 && contrast.empty >= 4.5,
        `file name contrast ${contrast.filled.toFixed(2)} over the filled bar, ${contrast.empty.toFixed(2)} over the empty one`);
      assert.deepEqual(await clips(h, PANEL_TEXTS), []);
      places.push(['download', await launchBox(h)]);

      await h.release('download_all_files', [4096]);
      await h.until(() => window.App.state.currentUpdateMode === 'ready');
      await homeReady(h);
      await settle(h);
      places.push(['ready', await launchBox(h)]);
      await shoot(h, `home-${fixture.name}`);
      assert.deepEqual(await clips(h, [...NEWS_TEXTS, '#dl-status-string', '.launch-game']), []);
      await assertRoomFilled(h, 'ready');

      const layout = await h.page.evaluate(() => {
        const box = (sel) => document.querySelector(sel).getBoundingClientRect();
        const text = document.createRange();
        text.selectNodeContents(document.getElementById('NewsWartungTextId'));
        return { banner: box('#NewsWartungImgId'), box: box('#NewsWartungTextId'), lines: text.getClientRects().length,
          avatar: box('.btn-user-avatar'), forum: box('.top-button-frame .top-button'),
          // A picture that does not come leaves the tile's own background.
          broken: [...document.querySelectorAll('.home-tile img')].filter((img) => img.complete && img.naturalWidth === 0
            && img.getAttribute('src') && getComputedStyle(img).visibility !== 'hidden').map((img) => img.id) };
      });
      assert.ok(layout.banner.width >= 100 && layout.banner.height >= 30,
        `maintenance banner ${Math.round(layout.banner.width)} x ${Math.round(layout.banner.height)} px`);
      if (fixture.boxLines) assert.ok(layout.lines >= fixture.boxLines, `the maintenance text takes ${fixture.boxLines} lines`);
      assert.ok(layout.box.height >= 70, `maintenance box ${layout.box.height} px high`);
      assert.ok(layout.box.top >= layout.banner.bottom, 'the box stands under the banner');
      assert.ok(layout.forum.left - layout.avatar.right >= 8, `avatar ${layout.forum.left - layout.avatar.right} px from "Forum"`);
      assert.deepEqual(layout.broken, [], 'no broken-image glyph');
      assert.deepEqual(await h.page.evaluate(controls), { launch: true, language: true });
      // The demo pictures fit their tiles: covering the tile crops nothing.
      const crops = await h.page.evaluate(() => ['NewsImgId', 'AdImgId1', 'AdImgId2', 'AdImgId3'].map((id) => {
        const img = document.getElementById(id);
        const r = img.getBoundingClientRect();
        return img.naturalWidth === 0 || Math.abs((img.naturalWidth / img.naturalHeight) / (r.width / r.height) - 1) < 0.02;
      }));
      assert.deepEqual(crops, [true, true, true, true]);

      // The player's name stays in the user menu.
      await h.page.click('.btn-user-avatar');
      await settle(h);
      await shoot(h, `menu-${fixture.name}`);
      assert.deepEqual(await clips(h, ['#userName', '.user-menu .menu-item']), []);
      const name = await h.page.evaluate(() => {
        const el = document.getElementById('userName');
        const r = el.getBoundingClientRect();
        const panel = document.querySelector('.dropdown-panel').getBoundingClientRect();
        return { text: el.textContent, tooltip: el.title, inside: r.left >= panel.left && r.right <= panel.right };
      });
      assert.deepEqual(name, { text: fixture.player, tooltip: fixture.player, inside: true });

      launchPlace ??= places[0][1];
      for (const [state, place] of places) assert.deepEqual(place, launchPlace, `LAUNCH GAME while ${state}`);
    }));
}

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
    get_files_to_update: [FILE_ENTRY],
    download_all_files: hold(),
  } }, async (h) => {
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'download_all_files'));
    await h.emit('download_progress', progress(35.0));
    await settle(h);
    await shoot(h, 'download');
    assert.equal(await h.page.evaluate(() => document.getElementById('current-file').textContent), 'PC_Skill_Jumpy.gpk');
    assert.deepEqual(await clips(h, ['#dl-status-string', '#progress-percentage', '#current-file', '#download-speed', '#time-remaining']), []);
    assert.deepEqual(await h.page.evaluate(controls), { launch: false, language: false });
  }));

test('the download error dialog stands in the middle with its message whole', () =>
  withWindow({ commands: {
    get_files_to_update: [FILE_ENTRY],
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
