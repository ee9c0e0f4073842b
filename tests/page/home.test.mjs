// The home page: its set-up wires each control once, the user menu, the
// repair entry, and the news board filled from the web host's document.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, hold } from './helpers/harness.mjs';

after(closeHarness);

const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0',
  privilege: '0', isFirstLaunch: 'false' };
const base = {
  get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_files_to_update: [], get_game_path_from_config: '/games/velmor', clear_cache: null,
};
const NEWS = '/gameserver/Launcher_StartPage_News.json';

async function withHome(options, body) {
  const h = await openPage({ storage: session, ...options, commands: { ...base, ...options.commands } });
  try {
    await h.until(pageShown('home'));
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
    await h.until(() => !window.App.state.isCheckingForUpdates);
    await body(h);
  } finally {
    await h.close();
  }
}

const tiles = () => {
  const get = (id) => document.getElementById(id);
  const tile = (img, text, link) => ({ src: get(img).getAttribute('src'), text: get(text).textContent, href: get(link).getAttribute('href') });
  return {
    banner: getComputedStyle(get('NewsWartungImgId')).display !== 'none',
    box: getComputedStyle(get('NewsWartungTextId')).display !== 'none',
    boxText: get('NewsWartungTextId').textContent,
    title: get('NewsSideTitleTextId').textContent,
    news: tile('NewsImgId', 'NewsTextId', 'NewsImgIdHref'),
    ads: [1, 2, 3].map((i) => tile(`AdImgId${i}`, `AdTextId${i}`, `AdImgId${i}Href`)),
    markup: document.querySelectorAll('#my-home-grid b, #my-home-grid script').length,
  };
};
const reload = (h) => h.page.evaluate(async () => (await import('/app/home.js')).LoadStartPage());

test('the news board takes texts as text and only web addresses as links', async () => {
  let reply = { status: 404, body: 'not found' };
  const service = (url) => (url.pathname === NEWS ? reply : undefined);
  await withHome({ service }, async (h) => {
    reply = { body: JSON.stringify({
      WARTUNG_enabled: false,
      News_img_url: 'https://img.example/news.jpg',
      News_side_title_text: '<b>Season</b> & more',
      News_side_text: '<script>alert(1)</script>',
      News_img_link_url: 'https://news.example/a',
      Advertisement_left_img_url: 'https://img.example/l.jpg', Advertisement_left_text: 'Left',
      Advertisement_left_img_link_url: 'javascript:alert(1)',
      Advertisement_mid_img_url: 'https://img.example/m.jpg', Advertisement_mid_text: 'Mid',
      Advertisement_mid_img_link_url: '/relative/page',
      Advertisement_right_img_url: 'https://img.example/r.jpg', Advertisement_right_text: 'Right',
      Advertisement_right_img_link_url: 'http://shop.example/r',
    }) };
    await reload(h);
    let seen = await h.page.evaluate(tiles);
    assert.equal(seen.title, '<b>Season</b> & more');
    assert.equal(seen.news.text, '<script>alert(1)</script>');
    assert.equal(seen.markup, 0, 'no markup from the document');
    assert.deepEqual(seen.news, { src: 'https://img.example/news.jpg', text: '<script>alert(1)</script>', href: 'https://news.example/a' });
    const before = seen.ads[0].href;
    assert.deepEqual(seen.ads.map((a) => a.href), [before, before, 'http://shop.example/r'], 'javascript: and relative links are not taken');
    assert.deepEqual(seen.ads.map((a) => a.text), ['Left', 'Mid', 'Right']);
    assert.equal(seen.banner, false);

    reply = { body: '{}' };
    await reload(h);
    seen = await h.page.evaluate(tiles);
    assert.equal(seen.title, '<b>Season</b> & more', 'an empty document keeps the title');
    assert.deepEqual(seen.news, { src: null, text: '', href: 'https://news.example/a' });
    assert.deepEqual(seen.ads, [{ src: null, text: '', href: before }, { src: null, text: '', href: before },
      { src: null, text: '', href: 'http://shop.example/r' }]);
    assert.deepEqual([seen.banner, seen.box, seen.boxText], [false, false, '']);

    reply = { body: JSON.stringify({ WARTUNG_enabled: true }) };
    await reload(h);
    seen = await h.page.evaluate(tiles);
    assert.deepEqual([seen.banner, seen.box, seen.boxText], [true, true, ''], 'maintenance without text');

    reply = { body: JSON.stringify({ WARTUNG_enabled: 1, WARTUNG_info_text: 'Back at <18:00>' }) };
    await reload(h);
    assert.equal((await h.page.evaluate(tiles)).boxText, 'Back at <18:00>');

    const kept = await h.page.evaluate(tiles);
    reply = { status: 404, body: '<html>not found</html>', contentType: 'text/html' };
    await reload(h);
    assert.deepEqual(await h.page.evaluate(tiles), kept, 'a 404 changes nothing');
    assert.ok(h.consoleLines.some((l) => l.startsWith('There was a problem with the News fetch operation:') && l.includes('404')));
    assert.deepEqual(h.pageErrors, []);
  });
});

test('entering the home page twice wires each control once', () =>
  withHome({}, async (h) => {
    await h.page.evaluate(() => window.App.initHome());
    await h.page.evaluate(() => window.App.initHome());
    assert.ok(h.consoleLines.includes('User panel already initialized'));
    const checks = (await h.invokes()).filter((c) => c.cmd === 'get_files_to_update').length;

    // One click on the avatar opens the menu (a second handler would shut it again).
    await h.page.click('.btn-user-avatar');
    await h.advance(400);
    assert.equal(await h.page.evaluate(() => document.querySelector('.dropdown-panel-wrapper').style.display), 'block');

    await h.page.click('#check-game-files');
    await h.until(() => !window.App.state.isCheckingForUpdates && window.__velmorTest.invokes().some((c) => c.cmd === 'clear_cache'));
    await h.advance(500);
    const invokes = await h.invokes();
    assert.equal(invokes.filter((c) => c.cmd === 'clear_cache').length, 1);
    assert.equal(invokes.filter((c) => c.cmd === 'get_files_to_update').length, checks + 1);
    const order = invokes.map((c) => c.cmd).filter((c) => c === 'clear_cache' || c === 'get_files_to_update');
    assert.equal(order.at(-2), 'clear_cache', 'the cache goes before the check');

    // The menu stays open for its own entries; its service links go to the system browser.
    await h.page.click('.user-menu [data-link="account"]');
    const opened = await h.page.evaluate(() => window.__velmorTest.calls.filter((m) => m.kind === 'open').map((m) => m.url));
    assert.deepEqual(opened, [await h.page.evaluate(() => window.App.pageConfig.links.account)]);
    assert.equal(await h.page.evaluate(() => document.querySelector('.dropdown-panel-wrapper').style.display), 'block');

    // A click elsewhere closes it.
    await h.page.mouse.click(640, 200);
    await h.advance(400);
    assert.equal(await h.page.evaluate(() => document.querySelector('.dropdown-panel-wrapper').style.display), 'none');

    await h.page.evaluate(() => document.getElementById('app-quit').click());
    const closes = await h.page.evaluate(() => window.__velmorTest.calls.filter((m) => m.kind === 'close').length);
    assert.equal(closes, 1);
  }));

test('RECHECK & REPAIR while a run is active leaves the file cache alone', async (t) => {
  const files = [{ path: 'Q7Game/a.gpk', hash: 'a'.repeat(64), size: 10, url: 'http://f/VELMOR/files/Q7Game/a.gpk' }];
  const cases = [
    { name: 'during the check', commands: { get_files_to_update: hold() }, busy: 'get_files_to_update' },
    { name: 'during the download', commands: { get_files_to_update: files, download_all_files: hold() },
      busy: 'download_all_files' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const h = await openPage({ storage: session, commands: { ...base, ...c.commands } });
      try {
        await h.until(pageShown('home'));
        await h.until((cmd) => window.__velmorTest.invokes().some((i) => i.cmd === cmd), c.busy);
        await h.page.evaluate(() => document.getElementById('check-game-files').click());
        await h.advance(500);
        const sent = (await h.invokes()).map((i) => i.cmd);
        assert.equal(sent.filter((cmd) => cmd === 'clear_cache').length, 0, 'the next check would hash everything');
        assert.equal(sent.filter((cmd) => cmd === 'get_files_to_update').length, 1);
      } finally {
        await h.close();
      }
    });
  }
});

test('the tiles lead to the service front page until the news sets them, and open in the system browser', () =>
  withHome({}, async (h) => {
    const front = await h.page.evaluate(() => new URL('/', window.App.pageConfig.webHost).href);
    const links = await h.page.evaluate(() => ['NewsImgIdHref', 'AdImgId1Href', 'AdImgId2Href', 'AdImgId3Href']
      .map((id) => document.getElementById(id).getAttribute('href')));
    assert.deepEqual(links, [front, front, front, front]);

    // Our page's new windows (a link with a target, window.open) go to the
    // system browser; the page stays where it is.
    await h.page.click('#AdImgId2Href');
    const answer = await h.page.evaluate(() => window.open('https://news.example/season'));
    const opened = await h.page.evaluate(() => window.__velmorTest.calls.filter((m) => m.kind === 'open').map((m) => m.url));
    assert.deepEqual(opened, [front, 'https://news.example/season']);
    assert.equal(answer, null);
    assert.equal(h.context.pages().length, 1);
    assert.equal(await h.page.evaluate(() => window.App.Router.currentRoute), 'home');
  }));

// What a player sees of the last run and of the news on the home page.
const board = () => {
  const get = (id) => document.getElementById(id);
  const shown = (id) => getComputedStyle(get(id)).display !== 'none' && getComputedStyle(get(id)).visibility !== 'hidden';
  return {
    tiles: ['NewsWartungTextId', 'NewsSideTitleTextId', 'NewsTextId', 'AdTextId1', 'AdTextId2', 'AdTextId3']
      .map((id) => [get(id).textContent, shown(id)]),
    pictures: ['NewsImgId', 'AdImgId1', 'AdImgId2', 'AdImgId3'].map((id) => get(id).getAttribute('src')),
    line: get('dl-status-string').textContent,
    bar: get('progress-percentage-div').style.width,
    percent: shown('progress-percentage') ? get('progress-percentage').textContent : null,
    file: shown('current-file') ? get('current-file').textContent : null,
  };
};

test('a home page the router loads again shows the news and the panel as the last run left it', async (t) => {
  const news = { WARTUNG_enabled: true, WARTUNG_info_text: 'Maintenance at 18:00',
    News_img_url: 'https://img.example/n.jpg', News_side_title_text: 'Season', News_side_text: 'New quests',
    Advertisement_left_img_url: 'https://img.example/l.jpg', Advertisement_left_text: 'Left',
    Advertisement_mid_img_url: 'https://img.example/m.jpg', Advertisement_mid_text: 'Mid',
    Advertisement_right_img_url: 'https://img.example/r.jpg', Advertisement_right_text: 'Right' };
  const service = (url) => (url.pathname === NEWS ? { body: JSON.stringify(news) } : undefined);
  const roads = [
    ['#login while signed in', (h) => h.page.evaluate(() => { location.hash = 'login'; })],
    ['BACK on the not-found page', async (h) => {
      await h.page.evaluate(() => { location.hash = 'no-such-page'; });
      await h.until(() => !!document.querySelector('#app .failure-page button'));
      await h.page.click('#app .failure-page button');
    }],
  ];
  for (const [name, road] of roads) {
    await t.test(name, async () => {
      const h = await openPage({ storage: session, service, commands: { ...base, get_files_to_update: hold() } });
      try {
        await h.until(pageShown('home'));
        await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'get_files_to_update'));
        await h.emit('file_check_progress', { current_file: 'Q7Game/a.gpk', progress: 100.0, current_count: 2,
          total_files: 2, elapsed_time: 0.1, files_to_update: 0 });
        await h.emit('file_check_completed', { total_files: 2, files_to_update: 0, total_size: 0,
          total_time_seconds: 0, average_time_per_file_ms: 0.0 });
        await h.release('get_files_to_update', []);
        await h.until(() => window.App.state.currentUpdateMode === 'ready' && !!document.getElementById('AdTextId3').textContent);
        await h.advance(100);
        const before = await h.page.evaluate(board);
        assert.equal(before.bar, '100%');
        const asked = () => h.requests.filter((u) => new URL(u).pathname === NEWS).length;
        assert.equal(asked(), 1, 'the news is asked for once at start');

        await h.page.evaluate(() => { document.getElementById('home-page').dataset.old = '1'; });
        await road(h);
        await h.until(() => !!document.getElementById('home-page') && !document.getElementById('home-page').dataset.old &&
          window.App.Router.currentRoute === 'home' && !window.App.Router.isTransitioning);
        await h.advance(100);
        assert.deepEqual(await h.page.evaluate(board), before);
        assert.equal(asked(), 2, 'and again for the new page');
        assert.deepEqual(h.pageErrors, []);
      } finally {
        await h.close();
      }
    });
  }
});
