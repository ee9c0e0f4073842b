// The launch panel and the game log console.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, reject, hold } from './helpers/harness.mjs';

after(closeHarness);

const base = { get_language_from_config: 'EUR', get_game_status: false };

async function onPage(commands, body) {
  const h = await openPage({ commands: { ...base, ...commands } });
  try {
    await h.until(pageShown('login'));
    // The panel's elements, as the home page's set-up would look them up.
    await h.page.evaluate(() => {
      window.App.statusEl = document.createElement('span');
      window.App.launchGameBtn = document.createElement('button');
    });
    await body(h);
  } finally {
    await h.close();
  }
}

const panel = () => ({
  status: window.App.statusEl.textContent,
  disabled: window.App.launchGameBtn.disabled,
  disabledClass: window.App.launchGameBtn.classList.contains('disabled'),
  launching: window.App.state.isGameLaunching,
});

test('a refused launch shows the native error dialog, then resets the launch state', () =>
  onPage({ handle_launch_game: reject('Game executable not found at: /g/Binaries/ZOLM.exe'),
           reset_launch_state: hold() }, async (h) => {
    await h.page.evaluate(() => { window.__launch = window.App.handleLaunchGame(); });
    await h.until(() => window.__velmorTest.invokes().some((i) => i.cmd === 'reset_launch_state'));
    const during = await h.page.evaluate(() => ({
      status: window.App.statusEl.textContent,
      disabled: window.App.launchGameBtn.disabled,
      expected: window.App.t('GAME_LAUNCH_ERROR'),
      title: window.App.t('ERROR'),
      dialogs: window.__velmorTest.calls.filter((c) => c.kind === 'message'),
      order: window.__velmorTest.calls.map((c) => c.cmd ?? c.kind),
    }));
    assert.equal(during.dialogs.length, 1);
    assert.equal(during.dialogs[0].text, during.expected + 'Game executable not found at: /g/Binaries/ZOLM.exe');
    assert.equal(during.dialogs[0].title, during.title);
    assert.equal(during.dialogs[0].type, 'error');
    assert.equal(during.status, during.expected, 'the error text alone until the reset answers');
    assert.equal(during.disabled, true);
    const tail = during.order.slice(during.order.indexOf('handle_launch_game'));
    assert.deepEqual(tail, ['handle_launch_game', 'message', 'reset_launch_state']);

    await h.release('reset_launch_state', null);
    await h.until(() => !window.App.state.isGameLaunching);
    const afterReset = await h.page.evaluate(panel);
    const notRunning = await h.page.evaluate(() => window.App.t('GAME_STATUS_NOT_RUNNING'));
    assert.deepEqual(afterReset, { status: notRunning, disabled: false, disabledClass: false, launching: false });
  }));

test('a launch is refused while an update is pending, and a second click sends nothing', () =>
  onPage({ handle_launch_game: hold() }, async (h) => {
    await h.page.evaluate(() => {
      window.App.state.isUpdateAvailable = true;
      return window.App.handleLaunchGame();
    });
    assert.ok(h.consoleLines.includes('Updates are available, please update before launching the game'));
    assert.equal((await h.invokes()).filter((i) => i.cmd === 'handle_launch_game').length, 0);
    assert.equal(await h.page.evaluate(() => document.getElementById('log-modal')), null);

    await h.page.evaluate(() => {
      window.App.state.isUpdateAvailable = false;
      window.App.handleLaunchGame();
      window.App.handleLaunchGame();
    });
    await h.advance(40);
    assert.equal((await h.invokes()).filter((i) => i.cmd === 'handle_launch_game').length, 1);
    assert.ok(h.consoleLines.includes('Game launch already in progress'));
    const launching = await h.page.evaluate(panel);
    assert.equal(launching.status, await h.page.evaluate(() => window.App.t('LAUNCHING_GAME')));
    assert.equal(launching.disabled, true);

    await h.release('handle_launch_game', 'Game launch initiated');
    await h.until(() => !window.App.state.isGameLaunching);
    await h.emit('game_status_changed', true);
    await h.advance(20);
    assert.equal((await h.page.evaluate(panel)).status, await h.page.evaluate(() => window.App.t('GAME_STATUS_RUNNING')));
    await h.emit('game_status', 'Game exited with status: ExitStatus(ExitStatus(0))');
    await h.advance(20);
    assert.equal((await h.page.evaluate(panel)).disabled, false, 'the back end texts always mean not running');
  }));

test('log lines: level prefixes, text set as text', () => onPage({}, async (h) => {
  const cases = [
    ['WARN - disk low', 'warn', 'disk low'],
    ['INFO: ERROR - boom', 'error', 'boom'],
    ['ERROR -boom', 'error', 'boom'],
    ['plain text', 'info', 'plain text'],
    ['INFO: plain', 'info', 'plain'],
    ['DEBUG - x', 'debug', 'x'],
    ['CRITICAL -   spaced  ', 'critical', 'spaced'],
    ['TRACE - unknown', 'info', 'TRACE - unknown'],
    ['<b>bold</b> & <img src=x onerror="window.__pwned=1">', 'info', '<b>bold</b> & <img src=x onerror="window.__pwned=1">'],
  ];
  await h.page.evaluate((lines) => {
    window.App.createLogModal();
    for (const line of lines) window.App.appendLogMessage(line);
  }, cases.map((c) => c[0]));
  await h.advance(20);
  const seen = await h.page.evaluate(() =>
    [...document.querySelectorAll('#log-console .log-entry')].map((e) => ({
      parts: [...e.children].map((c) => c.className),
      level: e.querySelector('.log-entry-level').textContent,
      message: e.querySelector('.log-entry-message').textContent,
      time: e.querySelector('.log-entry-time').textContent,
      elements: e.querySelectorAll('b, img').length,
    })));
  assert.equal(seen.length, cases.length);
  cases.forEach(([line, level, message], i) => {
    assert.deepEqual(seen[i].parts, ['log-entry-time', `log-entry-level ${level}`, 'log-entry-message'], line);
    assert.equal(seen[i].level, `${level.toUpperCase()}:`, line);
    assert.equal(seen[i].message, message, line);
    assert.match(seen[i].time, /^\[.+\]$/);
    assert.equal(seen[i].elements, 0, 'markup creates no element');
  });
  assert.equal(await h.page.evaluate(() => window.__pwned), undefined);
}));

test('the same line within 99 ms shows once, 100 ms apart twice', () => onPage({}, async (h) => {
  const count = () => document.querySelectorAll('#log-console .log-entry').length;
  await h.page.clock.pauseAt(new Date('2024-05-01T12:01:00Z'));  // time moves only when the test says
  await h.page.evaluate(() => { window.App.createLogModal(); window.App.appendLogMessage('INFO - again'); });
  await h.advance(99);
  await h.page.evaluate(() => window.App.appendLogMessage('INFO - again'));
  assert.equal(await h.page.evaluate(count), 1, 'within 99 ms: dropped');
  await h.advance(1);
  await h.page.evaluate(() => window.App.appendLogMessage('INFO - again'));
  await h.advance(20);
  assert.equal(await h.page.evaluate(count), 2, '100 ms after the shown one: shown');
  await h.page.evaluate(() => {
    window.App.appendLogMessage('INFO - other');
    window.App.appendLogMessage('INFO - again');
  });
  await h.advance(20);
  assert.equal(await h.page.evaluate(count), 4, 'a different line in between lets the repeat through');
}));

test('the console opens on Ctrl+Alt+d once it exists and closes when the game ends', () =>
  onPage({ handle_launch_game: 'Game launch initiated' }, async (h) => {
    await h.page.evaluate(() => {
      window.__toggles = [];
      window.App.toggleModal = (id, show) => window.__toggles.push([id, show]);
    });
    const press = (key, shiftKey = false) => h.page.evaluate(([k, s]) => document.dispatchEvent(
      new KeyboardEvent('keydown', { key: k, ctrlKey: true, altKey: true, shiftKey: s, bubbles: true })), [key, shiftKey]);
    await press('d');
    assert.deepEqual(await h.page.evaluate(() => window.__toggles), [], 'no console before the first launch');

    await h.page.evaluate(() => window.App.handleLaunchGame());
    await h.until(() => !window.App.state.isGameLaunching);
    await press('D', true);
    await press('d');
    assert.deepEqual(await h.page.evaluate(() => window.__toggles), [['log-modal', true]]);

    await h.emit('log_message', 'INFO - Game status set to running');
    await h.advance(20);
    assert.equal(await h.page.evaluate(() => document.querySelector('#log-console .log-entry-message')?.textContent),
      'Game status set to running');
    assert.equal(await h.page.evaluate(() => document.querySelector('#log-modal h2').textContent),
      await h.page.evaluate(() => window.App.t('GAME_LOGS')));

    await h.emit('game_ended', null);
    await h.advance(20);
    assert.deepEqual((await h.page.evaluate(() => window.__toggles)).at(-1), ['log-modal', false]);
    await h.page.evaluate(() => window.App.handleLaunchGame());
    await h.until(() => !window.App.state.isGameLaunching);
    assert.equal(await h.page.evaluate(() => document.querySelectorAll('#log-modal').length), 1, 'created once');
  }));
