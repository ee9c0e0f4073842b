// The sign-in flow, the stored session, its hand-over at start and sign-out.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeHarness, pageShown, reject, hold } from './helpers/harness.mjs';

after(closeHarness);

const base = { get_language_from_config: 'EUR', get_game_status: false, set_auth_info: null, handle_logout: null };

const answer = (ret, msg = 'ok') => JSON.stringify({
  Return: { AuthKey: 'AQsealed+key/==', UserName: 'Player', UserNo: '12345', CharacterCount: 'Nordheim|2800,2',
    Permission: '0', Privilege: '0', ...ret },
  Msg: msg,
});

const SERVER_CONNECTION_ERROR = "Server connection issue. Please try again later. We're working to resolve the problem.";
// The launcher itself, not the server, stands in the way: the page says why.
const SEALING_REFUSED = 'Failed to seal the session key: The key folder /home/p/.local/share/velmor-launcher is not a folder of the current user';

const storage = (h) => h.page.evaluate(() => ({ ...localStorage }));
const errorLine = (h) => h.page.evaluate(() => {
  const line = document.getElementById('login-error-msg');
  if (!line) return { shown: false };
  return { text: line.textContent, shown: line.style.display === 'flex' && line.style.opacity === '1' };
});
const calls = async (h, cmd) => (await h.invokes()).filter((c) => c.cmd === cmd).map((c) => c.args);

async function withPage(options, body) {
  const h = await openPage({ ...options, commands: { ...base, ...options.commands } });
  try {
    await h.until(pageShown(options.expectRoute ?? 'login'));
    await body(h);
  } finally {
    await h.close();
  }
}

async function signIn(h, username, password) {
  await h.page.fill('#username', username);
  await h.page.fill('#password', password);
  await h.page.click('#login-button');
  await h.until(() => !window.App.state.isLoggingIn && !window.App.Router.isTransitioning);
}

test('each login answer ends in its error line, stored session and hand-over', async () => {
  const session = (userNo, permission, authKey = 'AQsealed+key/==') => ({
    authKey, userName: ' Typed Name', userNo, characterCount: 'Nordheim|2800,2', permission, privilege: '0',
  });
  const cases = [
    { name: 'ok', login: answer({}), route: 'home', error: null, stored: session('12345', '0'),
      handed: [{ authKey: 'AQsealed+key/==', userName: ' Typed Name', userNo: 12345, characterCount: 'Nordheim|2800,2' }] },
    { name: 'ok, numbers that are not numbers', login: answer({ UserNo: 'x1', Permission: '' }), route: 'home',
      error: null, stored: session('NaN', '0'),
      handed: [{ authKey: 'AQsealed+key/==', userName: ' Typed Name', userNo: null, characterCount: 'Nordheim|2800,2' }] },
    { name: 'ok, permission 3 still gives privilege 0', login: answer({ Permission: '3', Privilege: '9' }), route: 'home',
      error: null, stored: session('12345', '3'), privileged: false },
    { name: 'ok with an empty key', login: answer({ AuthKey: '' }), route: 'home', error: null,
      stored: session('12345', '0', '') },
    { name: 'another status', login: answer({}, 'Account banned'), route: 'login', error: 'Account banned', stored: {}, handed: [] },
    { name: 'empty status', login: answer({}, ''), route: 'login', error: 'Invalid Password', stored: {}, handed: [] },
    { name: 'no Return', login: JSON.stringify({ Msg: '' }), route: 'login', error: 'Invalid Password', stored: {} },
    { name: 'rejected', login: reject('Login request failed'), route: 'login', error: SERVER_CONNECTION_ERROR,
      stored: {}, handed: [], console: 'Error during login: Login request failed' },
    { name: 'rejected: the key cannot be sealed', login: reject(SEALING_REFUSED), route: 'login', error: SEALING_REFUSED,
      stored: {}, handed: [], console: `Error during login: ${SEALING_REFUSED}` },
    { name: 'no server connection', login: answer({}), connection: false, route: 'login', error: SERVER_CONNECTION_ERROR,
      stored: session('12345', '0') },
  ];
  for (const c of cases) {
    await withPage({ commands: { login: c.login, check_server_connection: c.connection ?? true } }, async (h) => {
      await signIn(h, ' Typed Name', 'pw');
      await h.until((route) => window.App.Router.currentRoute === route, c.route);
      assert.deepEqual(await calls(h, 'login'), [{ username: ' Typed Name', password: 'pw' }], c.name);
      const line = await errorLine(h);
      if (c.error === null) assert.equal(line.shown, false, c.name);
      else assert.deepEqual(line, { text: c.error, shown: true }, c.name);
      assert.deepEqual(await storage(h), c.stored, c.name);
      if (c.handed) assert.deepEqual(await calls(h, 'set_auth_info'), c.handed, c.name);
      if (c.privileged !== undefined) assert.equal(await h.page.evaluate(() => window.App.checkPrivilegeLevel()), c.privileged);
      if (c.console) assert.ok(h.consoleLines.includes(c.console), `${c.name}: ${h.consoleLines.join('\n')}`);
      const button = await h.page.evaluate(() => ({ disabled: document.getElementById('login-button')?.disabled }));
      if (c.route === 'login') assert.deepEqual(button, { disabled: false }, c.name);
    });
  }
});

test('Enter in the password field signs in without submitting the page; a second press waits', async () => {
  await withPage({ commands: { login: hold() } }, async (h) => {
    const before = await h.page.evaluate(() => { window.__samePage = true; return location.href; });
    await h.page.fill('#username', 'player');
    await h.page.fill('#password', 'secret');
    await h.page.press('#password', 'Enter');
    await h.until(() => window.App.state.isLoggingIn);
    const during = await h.page.evaluate(() => ({
      disabled: document.getElementById('login-button').disabled,
      text: document.getElementById('login-button').textContent,
    }));
    assert.deepEqual(during, { disabled: true, text: 'Login in progress...' });
    await h.page.press('#username', 'Enter');
    await h.page.evaluate(() => window.App.login('player', 'secret'));
    assert.ok(h.consoleLines.includes('A login attempt is already in progress.'));
    await h.release('login', answer({}, 'nope'));
    await h.until(() => !window.App.state.isLoggingIn);
    assert.equal((await calls(h, 'login')).length, 1);
    const landed = await h.page.evaluate(() => ({ href: location.href, same: window.__samePage === true }));
    assert.deepEqual(landed, { href: before, same: true });
    assert.ok(!landed.href.includes('secret') && !landed.href.includes('?'));
  });
});

test('no console line of a sign-in carries the password or the session key', async () => {
  for (const login of [answer({ AuthKey: 'SEALED-4e1f' }), reject('error sending request for url (x): timed out')]) {
    await withPage({ commands: { login, check_server_connection: true } }, async (h) => {
      await signIn(h, 'player', 'hunter2-secret');
      await h.advance(500);
      const text = h.consoleLines.join('\n');
      assert.ok(h.consoleLines.length > 0);
      for (const secret of ['hunter2-secret', 'SEALED-4e1f']) assert.ok(!text.includes(secret), `${secret} in:\n${text}`);
    });
  }
});

test('at start the stored session is handed over only when it is complete', async () => {
  const full = { authKey: 'AQk', userName: 'player', userNo: '12345', characterCount: 'c', permission: '0', privilege: '0' };
  const cases = [
    { name: 'complete', storage: full, handed: [{ authKey: 'AQk', userName: 'player', userNo: 12345, characterCount: 'c' }] },
    { name: 'leading digits count', storage: { ...full, userNo: '77abc' },
      handed: [{ authKey: 'AQk', userName: 'player', userNo: 77, characterCount: 'c' }] },
    { name: 'empty key', storage: { ...full, authKey: '' }, handed: [] },
    { name: 'empty character count', storage: { ...full, characterCount: '' }, handed: [] },
    { name: 'no user name', storage: { ...full, userName: undefined }, handed: [] },
    { name: 'user number 0', storage: { ...full, userNo: '0' }, handed: [] },
    { name: 'user number NaN', storage: { ...full, userNo: 'NaN' }, handed: [] },
    { name: 'no session', storage: {}, handed: [] },
  ];
  for (const c of cases) {
    const seeded = Object.fromEntries(Object.entries(c.storage).filter(([, v]) => v !== undefined));
    const signedIn = 'authKey' in seeded;
    await withPage({ storage: seeded, expectRoute: signedIn ? 'home' : 'login',
      commands: { check_server_connection: false, set_auth_info: reject('refused') } }, async (h) => {
      await h.advance(200);
      assert.deepEqual(await calls(h, 'set_auth_info'), c.handed, c.name);
      assert.equal(h.pageErrors.length, 0, `${c.name}: ${h.pageErrors}`);
    });
  }
});

test('sign-out removes exactly the six session keys and shows the sign-in page', async () => {
  const stored = { authKey: 'AQk', userName: 'player', userNo: '12345', characterCount: 'c', permission: '3',
    privilege: '0', isFirstLaunch: 'false', other: 'kept' };
  await withPage({ storage: stored, expectRoute: 'home', commands: { check_server_connection: false } }, async (h) => {
    await h.page.evaluate(() => window.App.setState({ updateCheckPerformed: true }));
    await h.page.evaluate(() => window.App.logout());
    await h.until(pageShown('login'));
    assert.equal(await h.page.evaluate(() => document.activeElement?.id), 'username');
    assert.deepEqual(await storage(h), { isFirstLaunch: 'false', other: 'kept' });
    const state = await h.page.evaluate(() => window.App.state);
    assert.equal(state.isAuthenticated, false);
    assert.equal(state.updateCheckPerformed, false);
    assert.equal(state.isLoggingOut, false);
    assert.deepEqual(await calls(h, 'handle_logout'), [{}]);
  });
  await withPage({ storage: stored, expectRoute: 'home',
    commands: { check_server_connection: false, handle_logout: reject('busy') } }, async (h) => {
    await h.page.evaluate(() => window.App.logout());
    assert.deepEqual(await storage(h), stored);
    assert.ok(h.consoleLines.includes('Error during logout: busy'), h.consoleLines.join('\n'));
    assert.equal(await h.page.evaluate(() => window.App.Router.currentRoute), 'home');
  });
});

test('the sign-in page arrives with the focus in the user-name field and its error line in its place', () =>
  withPage({ commands: { login: reject('Login request failed') } }, async (h) => {
    assert.equal(await h.page.evaluate(() => document.activeElement?.id), 'username');
    // Where the line is drawn against where the layout puts it (offsetTop
    // leaves transforms out), once its fade has ended.
    const drawnOffLayout = () => {
      const line = document.getElementById('login-error-msg');
      for (const motion of line.getAnimations()) motion.finish();
      const parent = line.offsetParent;
      const drawn = line.getBoundingClientRect().top - parent.getBoundingClientRect().top - parent.clientTop;
      return Math.round(drawn - line.offsetTop);
    };
    for (const attempt of ['first', 'second']) {
      await signIn(h, 'player', 'secret');
      assert.equal((await errorLine(h)).shown, true, attempt);
      assert.equal(await h.page.evaluate(drawnOffLayout), 0, `${attempt} showing`);
    }
  }));
