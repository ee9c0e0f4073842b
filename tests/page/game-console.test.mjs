// The game log console under many lines: it keeps the last 5,000, takes in
// what came since the last frame together, and lets the player scroll
// through everything it keeps.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown } from './helpers/harness.mjs';

after(closeHarness);

const KEPT = 5000;

// The console as the player can see it: how many lines its scroll range
// holds, the lines drawn at its end and, scrolled to the top, at its start.
const seen = async (h) => {
  const atEnd = await h.page.evaluate(() => {
    const area = document.getElementById('log-console');
    const messages = [...area.querySelectorAll('.log-entry-message')].map((e) => e.textContent);
    const rowPx = area.querySelector('.log-entry').offsetHeight;
    const lines = area.querySelector('.log-rows').offsetHeight / rowPx;
    const atBottom = area.scrollTop + area.clientHeight >= area.scrollHeight - 1;
    area.scrollTop = 0;
    return { lines, last: messages.at(-1), atBottom, drawn: messages.length };
  });
  await h.advance(20);
  const first = await h.page.evaluate(() => document.querySelector('#log-console .log-entry-message').textContent);
  return { ...atEnd, first };
};

test('12,000 lines at once: drawn in the next frame, the last 5,000 kept, three more push out the oldest', async () => {
  const h = await openPage({ commands: { get_language_from_config: 'EUR', get_game_status: false } });
  try {
    await h.until(pageShown('login'));
    const drawnAtOnce = await h.page.evaluate(() => {
      window.App.createLogModal();
      window.App.toggleModal('log-modal', true);
      for (let i = 0; i < 12000; i++) window.App.appendLogMessage(`INFO - line ${i}`);
      return document.querySelectorAll('#log-console .log-entry').length;
    });
    assert.equal(drawnAtOnce, 0, 'nothing is drawn before the next frame');
    await h.advance(20);
    const first = await seen(h);
    assert.deepEqual({ ...first, drawn: undefined },
      { lines: KEPT, last: 'line 11999', atBottom: true, first: 'line 7000', drawn: undefined });
    assert.ok(first.drawn < 60, `only the rows in view are drawn (${first.drawn})`);

    await h.page.evaluate(() => ['a', 'b', 'c'].forEach((x) => window.App.appendLogMessage(`WARN - late ${x}`)));
    await h.advance(20);
    const second = await seen(h);
    assert.deepEqual({ ...second, drawn: undefined },
      { lines: KEPT, last: 'late c', atBottom: true, first: 'line 7003', drawn: undefined });
  } finally {
    await h.close();
  }
});
