// A console row's tooltip reads as the row does: time, level and message
// with the blanks the row shows between them.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown } from './helpers/harness.mjs';

after(closeHarness);

test('a console row carries its text as it reads for tooltip', async () => {
  const h = await openPage({ commands: { get_language_from_config: 'EUR', get_game_status: false } });
  try {
    await h.until(pageShown('login'));
    const lines = [
      ['INFO: Entered the world: Nordmark', 'INFO: Entered the world: Nordmark'],
      ['WARN - low memory', 'WARN: low memory'],
      ['ERROR: ERROR -Lost <b>the</b> link', 'ERROR: Lost <b>the</b> link'],
      ['no prefix here', 'INFO: no prefix here'],
    ];
    await h.page.evaluate((all) => {
      window.App.createLogModal();
      window.App.toggleModal('log-modal', true);
      for (const [line] of all) window.App.appendLogMessage(line);
    }, lines);
    await h.until((n) => document.querySelectorAll('#log-console .log-entry').length === n, lines.length);
    const rows = await h.page.evaluate(() => [...document.querySelectorAll('#log-console .log-entry')]
      .map((row) => ({ title: row.title, time: row.querySelector('.log-entry-time').textContent })));
    assert.match(rows[0].time, /^\[.+\]$/);
    assert.deepEqual(rows.map((r) => r.title), lines.map(([, reads]) => `${rows[0].time} ${reads}`));
  } finally {
    await h.close();
  }
});
