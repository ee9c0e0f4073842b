// What axe-core finds in the page's own markup: every link and control has
// a name and a role, and what scrolls can be reached from the keyboard
// (WCAG 2.1.1, 2.4.4, 4.1.2), on the sign-in page, on the home page in each
// state of an update run, before and after the news came, and with the game
// console open. Colours are not judged here: the look fixes them.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { openPage, closeHarness, pageShown, hold } from './helpers/harness.mjs';

after(closeHarness);

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const TAGS = ['wcag211', 'wcag244', 'wcag412'];

const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0',
  privilege: '0', isFirstLaunch: 'false' };
const FILES = [{ path: 'Q7Game/a.gpk', hash: 'a'.repeat(64), size: 4000, url: 'http://f/VELMOR/Q7Game/a.gpk' }];
const NEWS_PATH = '/gameserver/Launcher_StartPage_News.json';
const NEWS = {
  News_img_url: 'https://img.example/n.jpg', News_side_title_text: 'The Nordmark season opens',
  News_side_text: 'New quests await you.', News_img_link_url: 'https://news.example/season',
  Advertisement_left_img_url: 'https://img.example/l.jpg', Advertisement_left_text: 'Double experience',
  Advertisement_mid_img_url: 'https://img.example/m.jpg', Advertisement_mid_text: 'Tournament',
  Advertisement_right_img_url: 'https://img.example/r.jpg', Advertisement_right_text: 'Winter coins offer',
};
const commands = {
  get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_game_path_from_config: '/games/velmor', get_files_to_update: hold(), download_all_files: hold(),
};

// The violations of the rules in question, each with the elements it names.
// axe works through timers, and the page's clock moves only when the test
// moves it: the run is started, then the clock moved on until it has ended.
async function violations(h) {
  await h.page.addScriptTag({ content: AXE });
  await h.page.evaluate((tags) => {
    window.__axeResult = undefined;
    window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] })
      .then((result) => { window.__axeResult = result.violations.map((v) => ({ rule: v.id, impact: v.impact,
        at: v.nodes.map((n) => n.target.join(' ')) })); }, (error) => { window.__axeResult = String(error); });
  }, TAGS);
  await h.until(() => window.__axeResult !== undefined);
  return h.page.evaluate(() => window.__axeResult);
}

test('the sign-in page', async () => {
  const h = await openPage({ commands });
  try {
    await h.until(pageShown('login'));
    assert.deepEqual(await violations(h), []);
  } finally {
    await h.close();
  }
});

test('the home page in each state of a run, and the game console', async (t) => {
  let news = { status: 404, body: 'not found' };
  const h = await openPage({ storage: session, commands, service: (url) => (url.pathname === NEWS_PATH ? news : undefined) });
  const mode = (m) => h.until((wanted) => window.App.state.currentUpdateMode === wanted, m);
  try {
    await h.until(pageShown('home'));
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
    const states = [
      ['a check, before any news came', async () => {
        await h.emit('file_check_progress', { current_file: 'Q7Game/a.gpk', progress: 50, current_count: 1,
          total_files: 2, elapsed_time: 0.1, files_to_update: 0 });
        await mode('file_check');
      }],
      ['a download, with the news', async () => {
        news = { body: JSON.stringify(NEWS) };
        await h.page.evaluate(async () => (await import('/app/home.js')).LoadStartPage());
        await h.until(() => document.getElementById('AdTextId3').textContent !== '');
        await h.release('get_files_to_update', FILES);
        await h.advance(2000);
        await h.emit('download_progress', { file_name: 'Q7Game/a.gpk', progress: 100, speed: 1000,
          downloaded_bytes: 1000, total_bytes: 4000, total_files: 1, elapsed_time: 1, current_file_index: 1 });
        await mode('download');
        assert.deepEqual(await h.page.evaluate(() => ['NewsImgIdHref', 'AdImgId1Href', 'AdImgId2Href', 'AdImgId3Href']
          .map((id) => document.getElementById(id).getAttribute('aria-label'))),
        ['The Nordmark season opens', 'Double experience', 'Tournament', 'Winter coins offer'], 'each named by its item');
      }],
      ['ready to launch', async () => {
        await h.emit('download_complete', null);
        await h.release('download_all_files', [4000]);
        await h.advance(2000);
        await mode('ready');
      }],
      ['the game console open, with lines', async () => {
        await h.page.evaluate(() => {
          window.App.createLogModal();
          for (let i = 0; i < 50; i++) window.App.appendLogMessage(`INFO: line ${i} of the game`);
          window.App.toggleModal('log-modal', true);
        });
        await h.until(() => document.getElementById('log-console').scrollHeight > document.getElementById('log-console').clientHeight);
      }],
    ];
    for (const [name, reach] of states) {
      await t.test(name, async () => {
        await reach();
        await h.advance(100);
        assert.deepEqual(await violations(h), []);
      });
    }
  } finally {
    await h.close();
  }
});
