// The sign-in page as the player sees it, and the hosts the page talks to.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown } from './helpers/harness.mjs';
import { serviceOrigins } from './helpers/assets.mjs';
import { readPixels } from './helpers/look.mjs';

after(closeHarness);

test('the sign-in page fills the window with its background, amber buttons and white title', async () => {
  const h = await openPage({ commands: { get_language_from_config: 'EUR', get_game_status: false } });
  try {
    await h.until(pageShown('login'));
    await h.advance(400);
    const png = await h.page.screenshot();
    const box = (sel) => h.page.locator(sel).boundingBox();
    const button = await box('#login-button');
    const title = await box('.login1');
    const { size, samples, white } = await readPixels(h.page, png, [
      [60, 420],                                                  // background, left of the panel
      [Math.round(button.x + 12), Math.round(button.y + button.height / 2)], // LOGIN, beside its text
    ], title);
    assert.deepEqual(size, [1282, 759]);
    const [sky, amber] = samples;
    assert.ok(sky[2] > 60 && sky[2] > sky[0] + 30 && sky[2] > sky[1] && sky[2] < 200, `background image (not the plain backing colour): ${sky}`);
    const near = (c, ref, tol) => c.every((v, i) => Math.abs(v - ref[i]) <= tol);
    assert.ok(near(amber, [0xea, 0xb2, 0x13], 30), `sign-in button is amber: ${amber}`);
    assert.ok(white > 0.08, `title text is white (${white})`);
    const mainpage = await box('.mainpage');
    assert.deepEqual([mainpage.width, mainpage.height], [1282, 759]);
  } finally {
    await h.close();
  }
});

test('the page asks no host but its own and the configured service', async () => {
  const h = await openPage({
    commands: { get_language_from_config: 'EUR', get_game_status: false },
    storage: { authKey: 'k', userName: 'n', userNo: '7', characterCount: '', permission: '0', privilege: '0' },
  });
  try {
    await h.until(pageShown('home'));
    await h.advance(400);
    const allowed = new Set([h.origin, ...serviceOrigins()]);
    const others = h.requests.filter((u) => /^(https?|wss?):/.test(u) && !allowed.has(new URL(u).origin));
    assert.deepEqual(others, []);
    // The libraries and fonts came from the asset table.
    assert.ok(h.requests.some((u) => u === `${h.origin}/vendor/animejs/anime.min.js`));
    assert.ok(h.requests.some((u) => u.startsWith(`${h.origin}/vendor/fontsource/roboto/files/`)));
    assert.equal(h.pageErrors.length, 0, String(h.pageErrors));
  } finally {
    await h.close();
  }
});
