// The game log console under many lines: it keeps the last 5,000, takes in
// what came since the last frame together, and lets the player scroll
// through everything it keeps.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown } from './helpers/harness.mjs';
import { CONSOLE_LINES, consoleDrawn, consoleRows, rowsAtPlaces, wrongRows } from './helpers/console-rows.mjs';

after(closeHarness);

// The console redraws on the browser's own scroll event, which comes in real
// time, not on the test's clock: the wait is long in page time so that a
// slow machine's scroll event still comes within it.
const SCROLL_WAIT_MS = 60000;

// Appends `lines` in one go, as the page hears them; answers what it heard
// and how many rows were drawn before the next frame.
const append = (h, lines) => h.page.evaluate((all) => {
  for (const line of all) window.App.appendLogMessage(line);
  const heard = all.map((line) => ({ line, time: Date.now() }));
  return { heard, drawnAtOnce: document.querySelectorAll('#log-console .log-entry').length };
}, lines);

// The console just after it drew what came, then its rows at places from its
// first to its last, compared with the rows it should hold.
async function look(h, heard) {
  const atFrame = await h.page.evaluate(consoleDrawn);
  const expected = consoleRows(heard);
  const view = { run: (fn, arg) => h.page.evaluate(fn, arg), until: (fn, arg) => h.until(fn, arg, SCROLL_WAIT_MS) };
  const rows = await rowsAtPlaces(view, atFrame.lines);
  return { atFrame, expected, wrong: wrongRows(rows, expected) };
}

test('12,000 lines at once: drawn in the next frame, the last 5,000 kept, three more push out the oldest', async () => {
  const h = await openPage({ commands: { get_language_from_config: 'EUR', get_game_status: false } });
  try {
    await h.until(pageShown('login'));
    await h.page.evaluate(() => {
      window.App.createLogModal();
      window.App.toggleModal('log-modal', true);
    });
    const { heard, drawnAtOnce } = await append(h, Array.from({ length: 12000 }, (_, i) => `INFO - line ${i}`));
    assert.equal(drawnAtOnce, 0, 'nothing is drawn before the next frame');
    await h.advance(20);
    const first = await look(h, heard);
    assert.equal(first.expected.at(0), 'line 7000');
    assert.deepEqual({ lines: first.atFrame.lines, last: first.atFrame.rows.at(-1).text, atEnd: first.atFrame.atEnd },
      { lines: CONSOLE_LINES, last: 'line 11999', atEnd: true });
    assert.ok(first.atFrame.rows.length < 60, `only the rows in view are drawn (${first.atFrame.rows.length})`);
    assert.deepEqual(first.wrong.slice(0, 3), [], `${first.wrong.length} rows are not the line heard for their place`);

    heard.push(...(await append(h, ['a', 'b', 'c'].map((x) => `WARN - late ${x}`))).heard);
    await h.advance(20);
    const second = await look(h, heard);
    assert.equal(second.expected.at(0), 'line 7003');
    assert.deepEqual({ lines: second.atFrame.lines, last: second.atFrame.rows.at(-1).text, atEnd: second.atFrame.atEnd },
      { lines: CONSOLE_LINES, last: 'late c', atEnd: true });
    assert.deepEqual(second.wrong.slice(0, 3), [], `${second.wrong.length} rows are not the line heard for their place`);
  } finally {
    await h.close();
  }
});
