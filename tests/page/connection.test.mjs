// The connection overlay, the notification line and the toasts.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, reject, hold } from './helpers/harness.mjs';

after(closeHarness);

const base = { get_language_from_config: 'EUR', get_game_status: false };

async function onLoginPage(commands, body) {
  const h = await openPage({ commands: { ...base, ...commands } });
  try {
    await h.until(pageShown('login'));
    await body(h);
  } finally {
    await h.close();
  }
}

const overlay = () => {
  const el = (id) => document.getElementById(id);
  return {
    shown: el('loading-modal').classList.contains('show') && el('loading-modal').style.display === 'block',
    message: el('loading-message').textContent,
    error: el('loading-error').style.display === 'block' ? el('loading-error').textContent : null,
    refresh: el('refresh-button').style.display,
    exit: el('quit-button').style.display,
    answer: window.__answer,
  };
};

const startCheck = () => {
  window.__answer = 'pending';
  window.App.checkServerConnection().then((v) => { window.__answer = v; });
};

for (const [answer, want] of [[true, true], [false, false]]) {
  test(`an answer of ${answer} hides the overlay and answers ${want}`, () =>
    onLoginPage({ check_server_connection: hold() }, async (h) => {
      await h.page.evaluate(startCheck);
      const during = await h.page.evaluate(overlay);
      const checking = await h.page.evaluate(() => window.App.t('CHECKING_SERVER_CONNECTION'));
      assert.deepEqual(during, { shown: true, message: checking, error: null, refresh: 'none', exit: 'none', answer: 'pending' });
      await h.release('check_server_connection', answer);
      await h.until(() => window.__answer !== 'pending');
      const done = await h.page.evaluate(overlay);
      assert.equal(done.shown, false);
      assert.equal(done.answer, want);
    }));
}

test('a failed request keeps the overlay with the error line, Refresh and EXIT', () =>
  onLoginPage({ check_server_connection: reject('error sending request: connection refused') }, async (h) => {
    await h.page.evaluate(startCheck);
    await h.until(() => window.__answer !== 'pending');
    const failed = await h.page.evaluate(overlay);
    const texts = await h.page.evaluate(() => ({ error: window.App.t('SERVER_CONNECTION_ERROR') }));
    assert.equal(failed.shown, true);
    assert.equal(failed.answer, false);
    assert.equal(failed.error, texts.error);
    assert.equal(failed.refresh, 'inline-block');
    assert.equal(failed.exit, 'inline-block');

    // Refresh with the server back and a stored session leads on to the check.
    await h.setAnswer('check_server_connection', true);
    await h.page.evaluate(() => {
      window.__followed = 0;
      window.App.state.isAuthenticated = true;
      window.App.initializeAndCheckUpdates = async () => { window.__followed += 1; };
      document.getElementById('refresh-button').click();
    });
    await h.until(() => window.__followed === 1);
    const refreshed = await h.page.evaluate(overlay);
    assert.equal(refreshed.shown, false);
    // Showing the overlay again starts without the old error parts.
    await h.setAnswer('check_server_connection', hold());
    await h.page.evaluate(startCheck);
    const again = await h.page.evaluate(overlay);
    assert.equal(again.error, null);
    assert.equal(again.refresh, 'none');

    await h.page.evaluate(() => document.getElementById('quit-button').click());
    const closes = await h.page.evaluate(() => window.__velmorTest.calls.filter((c) => c.kind === 'close').length);
    assert.equal(closes, 1);
  }));

test('toasts stack and leave 5.3 s after their own start; the notification line fades out', () =>
  onLoginPage({}, async (h) => {
    const toasts = () => [...document.querySelectorAll('.custom-notification')].map((t) => `${t.className}:${t.textContent}`);
    await h.page.evaluate(() => window.App.showCustomNotification('first', 'success'));
    await h.advance(2000);
    await h.page.evaluate(() => window.App.showErrorMessage('second <b>plain</b>'));
    assert.deepEqual(await h.page.evaluate(toasts),
      ['custom-notification error:second <b>plain</b>', 'custom-notification success:first'], 'the newest first');
    await h.advance(3400);
    assert.deepEqual(await h.page.evaluate(toasts), ['custom-notification error:second <b>plain</b>']);
    await h.advance(2000);
    assert.deepEqual(await h.page.evaluate(toasts), []);

    await h.page.evaluate(() => {
      const line = document.createElement('div');
      line.id = 'notification';
      document.body.appendChild(line);
      window.App.showNotification('Saved', 'success');
    });
    const line = () => {
      const el = document.getElementById('notification');
      return { text: el.textContent, className: el.className, display: el.style.display };
    };
    await h.advance(600);
    assert.deepEqual(await h.page.evaluate(line), { text: 'Saved', className: 'notification success', display: 'block' });
    await h.advance(5000);
    assert.equal((await h.page.evaluate(line)).display, 'none');
    // A missing element is skipped with a console line, never an exception.
    await h.page.evaluate(() => window.App.toggleModal('no-such-modal', true));
    assert.ok(h.consoleLines.includes('Modal with id no-such-modal not found'));
    assert.deepEqual(h.pageErrors, []);
  }));

test('a start with a stored session whose file server answers false may launch, but says the server was not reached', async () => {
  const h = await openPage({
    commands: { ...base, check_server_connection: false, set_auth_info: null, get_game_path_from_config: '/games/velmor',
      get_files_to_update: [] },
    storage: { authKey: 'sealed', userName: 'Ragnhild', userNo: '42', characterCount: '1', isFirstLaunch: 'false' },
  });
  try {
    await h.until(pageShown('home'));
    await h.until(() => window.__velmorTest.invokes().some((c) => c.cmd === 'check_server_connection'));
    await h.advance(200);
    const seen = await h.page.evaluate(() => ({
      overlay: document.getElementById('loading-modal').classList.contains('show'),
      launch: !document.getElementById('launch-game-btn').disabled,
      status: document.getElementById('status-string').textContent,
      texts: ['FILE_SERVER_UNREACHABLE', 'GAME_READY_TO_LAUNCH'].map((k) => window.App.t(k)),
    }));
    assert.equal(seen.overlay, false);
    assert.equal(seen.launch, true);
    assert.notEqual(seen.texts[0], 'FILE_SERVER_UNREACHABLE', 'the key has a text');
    assert.equal(seen.status, seen.texts[0]);
    assert.equal((await h.invokes()).some((c) => c.cmd === 'get_files_to_update'), false);

    // A later check that reaches the server clears it.
    await h.page.evaluate(() => window.App.checkForUpdates());
    await h.advance(1200);
    assert.equal(await h.page.evaluate(() => document.getElementById('status-string').textContent), seen.texts[1]);
  } finally {
    await h.close();
  }
});

test('toasts shown one after another stack, the newest on top, none covering another', () =>
  onLoginPage({}, async (h) => {
    await h.page.clock.pauseAt(new Date('2024-05-01T12:10:00Z'));  // time moves only when the test says
    const texts = ['Game folder saved', 'The game folder could not be read: permission denied for /games/velmor', 'Downloading files'];
    for (const text of texts) {
      await h.page.evaluate((t) => window.App.showCustomNotification(t, 'error'), text);
      await h.advance(200);
    }
    await h.advance(400);
    const stacked = () => h.page.evaluate(() => {
      const boxes = [...document.querySelectorAll('.custom-notification')].map((t) => {
        const r = t.getBoundingClientRect();
        return { text: t.textContent, top: r.top, bottom: r.bottom, left: r.left, right: r.right,
          whole: t.scrollHeight <= t.clientHeight && t.scrollWidth <= t.clientWidth };
      });
      const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      return {
        fromTop: [...boxes].sort((a, b) => a.top - b.top).map((b) => b.text),
        overlapping: boxes.flatMap((a, i) => boxes.slice(i + 1).filter((b) => overlap(a, b)).map((b) => [a.text, b.text])),
        whole: boxes.every((b) => b.whole && b.left >= 0 && b.right <= innerWidth && b.bottom <= innerHeight),
      };
    });
    assert.deepEqual(await stacked(), { fromTop: [...texts].reverse(), overlapping: [], whole: true });
    // The oldest has left, 5.3 s after its start; the next one, leaving now,
    // rises into the gap, not over its neighbour.
    await h.advance(4350);
    assert.deepEqual(await stacked(), { fromTop: [texts[2], texts[1]], overlapping: [], whole: true });
  }));

test('toasts stand below the title strip and leave the window controls to their clicks', () =>
  onLoginPage({}, async (h) => {
    await h.page.evaluate(() => {
      // As when RECHECK & REPAIR is refused during a download, and a longer one beside it.
      window.App.showCustomNotification(window.App.t('DOWNLOADING_FILES'), 'error');
      window.App.showCustomNotification('The game folder could not be read: permission denied for /games/velmor', 'error');
    });
    // From the first frame of their slide-in on.
    await h.advance(20);
    const seen = await h.page.evaluate(() => {
      const strip = document.querySelector('.header1').getBoundingClientRect();
      const centre = (el) => {
        const r = el.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      };
      return {
        belowStrip: [...document.querySelectorAll('.custom-notification')].map((t) => t.getBoundingClientRect().top >= strip.bottom),
        controls: ['app-minimize', 'app-close'].map((id) => {
          const control = document.getElementById(id);
          return control.contains(document.elementFromPoint(...centre(control)));
        }),
        clickable: [...document.querySelectorAll('.custom-notification')].some((t) => document.elementFromPoint(...centre(t)) === t),
        close: centre(document.getElementById('app-close')),
      };
    });
    assert.deepEqual({ belowStrip: seen.belowStrip, controls: seen.controls, clickable: seen.clickable },
      { belowStrip: [true, true], controls: [true, true], clickable: false });
    await h.page.mouse.click(...seen.close);
    assert.equal(await h.page.evaluate(() => window.__velmorTest.calls.filter((m) => m.kind === 'close').length), 1);
  }));
