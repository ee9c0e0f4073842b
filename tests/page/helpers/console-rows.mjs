// What the game log console should let the player scroll through, worked out
// from the lines the page heard, and what it has drawn at a place. Shared by
// the page tests and the real-window flood test; the functions marked "in the
// page" are handed to the browser (Playwright's evaluate, WebDriver's execute).

export const CONSOLE_LINES = 5000;
const REPEAT_MS = 100;

// The message part of a row for a line the back end sends ("LEVEL - text").
const shownText = (line) => line.replace(/^(INFO|DEBUG|WARN|ERROR|CRITICAL) -/, '').trim();

// The rows the console should hold, oldest first, for the lines heard
// (`{ line, time }`, time in ms): a line the same as the last one shown and
// less than 100 ms after it is shown once, and only the last 5,000 are kept.
export function consoleRows(heard) {
  const rows = [];
  let last = null;
  for (const { line, time } of heard) {
    if (last && line === last.line && time - last.time < REPEAT_MS) continue;
    last = { line, time };
    rows.push(shownText(line));
  }
  return rows.slice(-CONSOLE_LINES);
}

// Where to look: the first and the last row, and every 500th between them.
export const places = (count) => [...Array.from({ length: Math.ceil(count / 500) }, (_, i) => i * 500), count - 1];

// In the page: scrolls the console so that row `index` is at the top of its
// view (or as far as it goes).
export function scrollConsoleTo(index) {
  const area = document.getElementById('log-console');
  area.scrollTop = index * area.querySelector('.log-entry').offsetHeight;
}

// In the page: the console's scroll range in rows, whether it stands at its
// end, and the rows drawn, each with its place in the range (`at`).
export function consoleDrawn() {
  const area = document.getElementById('log-console');
  const entries = [...area.querySelectorAll('.log-entry')];
  const rowPx = entries[0]?.offsetHeight;
  return {
    lines: rowPx ? area.querySelector('.log-rows').offsetHeight / rowPx : 0,
    atEnd: area.scrollTop + area.clientHeight >= area.scrollHeight - 1,
    rows: entries.map((e) => ({ at: Math.round(e.offsetTop / rowPx), text: e.querySelector('.log-entry-message').textContent })),
  };
}

// In the page: the console has drawn row `index` (the rows of the place
// scrolled to have come: the console redraws on the browser's scroll event).
export function consoleHasDrawn(index) {
  const entries = [...document.querySelectorAll('#log-console .log-entry')];
  return entries.some((e) => Math.round(e.offsetTop / e.offsetHeight) === index);
}

// The rows drawn that differ from `expected` (by place), as
// `{ at, drawn, expected }`; empty when every drawn row is the one expected.
export const wrongRows = (drawn, expected) =>
  drawn.filter(({ at, text }) => text !== expected[at]).map(({ at, text }) => ({ at, drawn: text, expected: expected[at] }));

// Scrolls to each place in turn and gathers the rows drawn there. `view`
// runs a function in the page (`run(fn, arg)`) and waits until one is true
// there (`until(fn, arg)`).
export async function rowsAtPlaces(view, count) {
  const rows = [];
  for (const at of places(count)) {
    await view.run(scrollConsoleTo, at);
    await view.until(consoleHasDrawn, at);
    rows.push(...(await view.run(consoleDrawn)).rows);
  }
  return rows;
}
