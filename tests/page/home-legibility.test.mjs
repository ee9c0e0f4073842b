// What the home page's texts let the player read: a long player name in the
// user menu shows its start in either writing direction, and every tile text
// over a picture keeps a contrast of 4.5:1 whatever the picture holds.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown } from './helpers/harness.mjs';

after(closeHarness);

const session = { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1,2', permission: '0',
  privilege: '0', isFirstLaunch: 'false' };
const commands = {
  get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, check_server_connection: true,
  get_files_to_update: [], get_game_path_from_config: '/games/velmor',
};
// The demo board's texts.
const NEWS = {
  News_img_url: 'https://img.example/season.jpg', News_side_title_text: 'The Nordmark season opens',
  News_side_text: 'New quests, a new dungeon and the winter market await you in Nordmark.',
  Advertisement_left_img_url: 'https://img.example/l.jpg', Advertisement_left_text: 'Double experience weekend',
  Advertisement_mid_img_url: 'https://img.example/m.jpg', Advertisement_mid_text: 'Guild tournament: sign up now',
  Advertisement_right_img_url: 'https://img.example/r.jpg', Advertisement_right_text: 'Winter coins offer',
};

async function withHome(storage, body) {
  const service = (url) => (url.pathname.endsWith('.json') ? { body: JSON.stringify(NEWS) } : undefined);
  const h = await openPage({ storage: { ...session, ...storage }, commands, service });
  try {
    await h.until(pageShown('home'));
    await h.until(() => document.getElementById('AdTextId3').textContent !== '');
    await body(h);
  } finally {
    await h.close();
  }
}

test('a long player name shows its start in the user menu, whatever its direction', async () => {
  const names = [
    ['latin', 'Ragnhild_Sigrunsdottir_of_the_Northern_Fjords', 'R'],
    ['hebrew', 'רגנהילד בת סיגרון מן הפיורדים הצפוניים הרחוקים', 'ר'],
    ['arabic', 'راغنهيلد ابنة سيغرون من المضايق الشمالية البعيدة', 'ر'],
    ['hebrew with digits', 'שחקן 12345 של הפיורדים הצפוניים הרחוקים מאוד', 'ש'],
  ];
  for (const [kind, name, start] of names) {
    await withHome({ userName: name }, async (h) => {
      await h.page.evaluate(() => document.querySelector('.btn-user-avatar').click());
      await h.advance(400);
      const seen = await h.page.evaluate(() => {
        const box = document.getElementById('userName');
        const inner = box.getBoundingClientRect();
        const range = document.createRange();
        range.setStart(box.firstChild, 0);
        range.setEnd(box.firstChild, 1);
        const first = range.getBoundingClientRect();
        return {
          clipped: box.scrollWidth > box.clientWidth,
          startVisible: first.left >= inner.left - 0.5 && first.right <= inner.right + 0.5,
          firstChar: box.textContent[0],
        };
      });
      assert.deepEqual(seen, { clipped: true, startVisible: true, firstChar: start }, kind);
    });
  }
});

// The contrast a tile text keeps over any picture behind it, from the style
// sheet: its own backgrounds and those of its boxes up to its tile (the
// tile's own only when no picture of the tile lies over it) are laid over a
// white and over a black picture, the extremes of what can show through.
function worstContrasts(ids) {
  const channels = (text) => {
    const m = /rgba?\(([^)]+)\)/.exec(text);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return { r, g, b, a };
  };
  // The colour layers of a box, the topmost first: its background image, if
  // it is made of colours alone (counted with its most transparent one),
  // over its background colour. A picture of its own counts as unknown.
  const layers = (el) => {
    const style = getComputedStyle(el);
    const image = style.backgroundImage;
    if (image.includes('url(')) return null;
    const stops = [...image.matchAll(/rgba?\([^)]*\)/g)].map((c) => channels(c[0]));
    const gradient = stops.length ? [stops.reduce((a, b) => (b.a < a.a ? b : a))] : [];
    return [...gradient, channels(style.backgroundColor)].map((c) => ({ ...c, a: c.a * Number(style.opacity) }));
  };
  const over = (top, below) => ({
    r: top.r * top.a + below.r * (1 - top.a),
    g: top.g * top.a + below.g * (1 - top.a),
    b: top.b * top.a + below.b * (1 - top.a),
  });
  const luminance = ({ r, g, b }) => {
    const lin = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  return ids.map((id) => {
    const text = document.getElementById(id);
    const tile = text.closest('.home-tile');
    const boxes = [];
    for (let el = text; el; el = el.parentElement) {
      if (el === tile && tile.querySelector('img')) break;
      boxes.push(el);
      if (el === tile) break;
    }
    const stack = boxes.map(layers);
    if (stack.includes(null)) return { id, worst: 0, why: 'a picture in its own boxes' };
    const backdrop = (picture) => stack.flat().reverse().reduce((below, layer) => over(layer, below), picture);
    const ink = luminance(channels(getComputedStyle(text).color));
    const lows = [{ r: 0, g: 0, b: 0 }, { r: 255, g: 255, b: 255 }].map((p) => luminance(backdrop(p)));
    const crosses = Math.min(...lows) <= ink && ink <= Math.max(...lows);
    return { id, worst: crosses ? 1 : Math.min(...lows.map((l) => ratio(ink, l))) };
  });
}

test('every tile text over a picture keeps 4.5:1 whatever the picture shows', () => withHome({}, async (h) => {
  const ids = ['NewsSideTitleTextId', 'NewsTextId', 'AdTextId1', 'AdTextId2', 'AdTextId3'];
  const seen = await h.page.evaluate(worstContrasts, ids);
  const weak = seen.filter((s) => !(s.worst >= 4.5)).map((s) => `${s.id} ${s.worst.toFixed(2)}:1 ${s.why ?? ''}`);
  assert.deepEqual(weak, []);
}));
