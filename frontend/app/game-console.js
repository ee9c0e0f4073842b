// The game log console: a hidden window over the page with the game module's
// log lines. A chatty client, or any process that talks to the launcher's
// message window, can send thousands of lines a second for hours, so the
// console keeps only its last MAX_CONSOLE_LINES lines, takes in the lines
// that come between two frames together in the next one, and draws only the
// lines in view: laying out thousands of lines takes the web view seconds.
export const MAX_CONSOLE_LINES = 5000;
// Every line is one row of this height (14 px text at a line height of 1.5);
// a longer line ends in an ellipsis and carries its whole text as tooltip.
const ROW_PX = 21;
// The console's height when it is hidden and cannot be measured.
const VIEW_PX = 400;
// Rows drawn beyond each edge of the view, so a small scroll shows no gap.
const SPARE_ROWS = 5;

const LOG_LEVELS = ['INFO', 'DEBUG', 'WARN', 'ERROR', 'CRITICAL'];
// The same line again within this many milliseconds is shown once.
const REPEAT_WINDOW_MS = 100;

// Splits a log line into its level and message: an outer "LEVEL: " prefix is
// dropped, then a "LEVEL -" prefix gives the level.
export function parseLogLine(line) {
  let text = String(line);
  let level = 'info';
  const outer = LOG_LEVELS.find((name) => text.startsWith(`${name}: `));
  if (outer) text = text.slice(outer.length + 2);
  const inner = LOG_LEVELS.find((name) => text.startsWith(`${name} -`));
  if (inner) {
    level = inner.toLowerCase();
    text = text.slice(inner.length + 2).trim();
  }
  return { level, text };
}

function part(className, text) {
  const span = document.createElement('span');
  span.className = className;
  span.textContent = text;
  return span;
}

// Lines of one second share their time text: formatting it in the locale's
// form costs more than building the line.
const stamp = { second: null, text: '' };
function timeText(ms) {
  const second = Math.floor(ms / 1000);
  if (second !== stamp.second) {
    stamp.second = second;
    stamp.text = `[${new Date(ms).toLocaleTimeString()}]`;
  }
  return stamp.text;
}

function entryFor({ line, time }, index) {
  const { level, text } = parseLogLine(line);
  const entry = document.createElement('div');
  entry.className = 'log-entry';
  entry.style.top = `${index * ROW_PX}px`;
  const parts = [time, `${level.toUpperCase()}:`, text];
  entry.append(
    part('log-entry-time', parts[0]),
    part(`log-entry-level ${level}`, parts[1]),
    part('log-entry-message', parts[2]),
  );
  // As the row reads: the style sheet's margins stand between its parts.
  entry.title = parts.join(' ');
  return entry;
}

// The lines kept, oldest first; the console shows the last MAX_CONSOLE_LINES.
// Trimmed only now and then, so a flood costs no copy per line.
let kept = [];
let frame = null;
let toBottom = false;

function shownLines() {
  return kept.length > MAX_CONSOLE_LINES ? kept.slice(kept.length - MAX_CONSOLE_LINES) : kept;
}

function draw() {
  frame = null;
  const area = document.getElementById('log-console');
  const rows = area?.querySelector('.log-rows');
  if (!rows) return;
  const lines = shownLines();
  rows.style.height = `${lines.length * ROW_PX}px`;
  const view = area.clientHeight || VIEW_PX;
  // A hidden console cannot be scrolled: it stands at its end.
  if (toBottom || area.clientHeight === 0) area.scrollTop = area.scrollHeight;
  toBottom = false;
  const top = area.clientHeight === 0 ? lines.length * ROW_PX - view : area.scrollTop;
  const first = Math.max(0, Math.floor(top / ROW_PX) - SPARE_ROWS);
  const last = Math.min(lines.length, Math.ceil((top + view) / ROW_PX) + SPARE_ROWS);
  const entries = [];
  for (let i = first; i < last; i++) entries.push(entryFor(lines[i], i));
  rows.replaceChildren(...entries);
}

function drawSoon(scrollToEnd) {
  toBottom ||= scrollToEnd;
  if (frame === null) frame = requestAnimationFrame(draw);
}

export const gameConsoleMethods = {
  lastLogMessage: null,
  lastLogTime: null,

  createLogModal() {
    if (document.getElementById('log-modal')) return;
    const modal = document.createElement('div');
    modal.id = 'log-modal';
    const content = document.createElement('div');
    content.className = 'log-modal-content';
    const header = document.createElement('div');
    header.className = 'log-modal-header';
    const title = document.createElement('h2');
    title.id = 'log-modal-title';
    title.textContent = this.t('GAME_LOGS');
    const close = document.createElement('span');
    close.className = 'log-modal-close';
    close.textContent = '\u00d7';
    close.addEventListener('click', () => this.toggleModal('log-modal', false));
    header.append(title, close);
    const consoleArea = document.createElement('div');
    consoleArea.id = 'log-console';
    // It scrolls: the keyboard reaches it, and it is named by its title.
    consoleArea.tabIndex = 0;
    consoleArea.setAttribute('role', 'region');
    consoleArea.setAttribute('aria-labelledby', title.id);
    const rows = document.createElement('div');
    rows.className = 'log-rows';
    consoleArea.appendChild(rows);
    consoleArea.addEventListener('scroll', () => drawSoon(false), { passive: true });
    // Shown after lines came while it was hidden: at its end. Any other
    // change of size (its scroll bar coming) keeps the place scrolled to.
    let shownHeight = 0;
    new ResizeObserver(() => {
      drawSoon(shownHeight === 0 && consoleArea.clientHeight > 0);
      shownHeight = consoleArea.clientHeight;
    }).observe(consoleArea);
    content.append(header, consoleArea);
    modal.appendChild(content);
    document.body.appendChild(modal);
    document.addEventListener('keydown', (event) => {
      if (event.ctrlKey && event.altKey && event.key === 'd') this.toggleModal('log-modal', true);
    });
  },

  appendLogMessage(line) {
    const now = Date.now();
    if (line === this.lastLogMessage && this.lastLogTime !== null && now - this.lastLogTime < REPEAT_WINDOW_MS) return;
    this.lastLogMessage = line;
    this.lastLogTime = now;
    if (!document.getElementById('log-console')) return;
    kept.push({ line, time: timeText(now) });
    if (kept.length >= 2 * MAX_CONSOLE_LINES) kept = shownLines();
    drawSoon(true);
  },
};
