// The steps of a player's session in the launcher window, driven through the
// page itself (clicks and field values, no private hooks), plus the test
// service as a separate process. Shared by the end-to-end tests and the demo.
import { spawn } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";

// Fixed ports of the default endpoint document.
export const SERVICE_PORTS = { account: 47801, web: 47802, files: 47803 };
export const DEMO_ACCOUNT = { name: "player", password: "secret" };

// Starts velmor-test-service on the default ports serving `files`, with
// `knobs` ({key: value}); resolves once every side answers.
const answering = () =>
  Promise.all(Object.values(SERVICE_PORTS).map((p) => fetch(`http://127.0.0.1:${p}/`).then(() => true, () => false)));

export async function startService(binary, { files, knobs = {} } = {}) {
  // A service that an earlier test has just told to stop may still hold the
  // ports for a moment.
  for (let i = 0; i < 100 && (await answering()).some(Boolean); i++) await sleep(100);
  if ((await answering()).some(Boolean)) throw new Error("ports 47801-47803 are in use by another program");
  const args = [];
  if (files) args.push("--files", files);
  for (const [k, v] of Object.entries(knobs)) args.push("--set", `${k}=${v}`);
  const child = spawn(binary, args, { stdio: ["ignore", "ignore", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  for (let i = 0; i < 200; i++) {
    if (child.exitCode !== null) throw new Error(`test service exited with ${child.exitCode} (ports in use?)`);
    if ((await answering()).every(Boolean)) break;
    await sleep(50);
  }
  return {
    child,
    // SIGTERM lets it stop its servers; SIGKILL drops every connection.
    async stop(signal = "SIGTERM") {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      return exited;
    },
  };
}

// Bounds on waits for the page's own states, never fixed waits: each is far
// beyond what an idle machine needs, so a loaded 2-core machine running the
// sanitizer builds beside the test still meets it.
const bounded = (seconds) => ({ tries: Math.ceil((seconds * 1000) / 100), pause: 100 });
const START_BOUND = 120;
const CHECK_BOUND = 180;
const FIRST_BYTES_BOUND = 120;

// Waits until `script` holds in a launcher that has just started: its page
// may take long to load on a loaded machine.
export const waitForStart = (session, script) => session.waitFor(script, bounded(START_BOUND));

// The page's own view of the update flow and the game.
export const pageState = (session) =>
  session.execute(`const s = window.App?.state ?? {};
    const btn = document.getElementById('launch-game-btn');
    return { route: App?.Router?.currentRoute ?? null, mode: s.currentUpdateMode, pending: s.isUpdateAvailable,
             downloaded: s.downloadedSize, total: s.totalSize, running: s.isGameRunning,
             launchEnabled: !!btn && !btn.disabled, status: document.getElementById('game-status')?.textContent ?? '',
             languageEnabled: !document.querySelector('.select-wrapper')?.classList.contains('disabled') };`);

// The sign-in page is in place and its controls wired once the router has
// finished the transition to it.
export async function waitForSignInPage(session) {
  await waitForStart(
    session,
    `return document.readyState === 'complete' && window.App?.Router?.currentRoute === 'login' &&
            !App.Router.isTransitioning && !!document.getElementById('login-button')`,
  );
}

// Types the account into the sign-in form and presses LOGIN.
export async function signIn(session, { name, password } = DEMO_ACCOUNT) {
  await waitForSignInPage(session);
  await session.execute(
    `const [name, password] = arguments;
     document.getElementById('username').value = name;
     document.getElementById('password').value = password;
     document.getElementById('login-button').click();`,
    [name, password],
  );
}

// The first-launch welcome: its button opens the settings dialog, whose field
// opens the folder picker (answered by the launcher's --automation-folder).
export async function chooseFolderOnFirstLaunch(session) {
  await waitForStart(session, "return !!document.getElementById('set-game-path-btn')");
  await session.execute("document.getElementById('set-game-path-btn').click()");
  await session.waitFor(
    "const m = document.getElementById('modal'); return !!m && getComputedStyle(m).display !== 'none'",
    bounded(10),
  );
  await session.execute("document.getElementById('gameFolder').click()");
}

// Waits, step by step, until the check has answered and a download has
// begun (`file`: until that file is the one arriving), then until it has
// moved but not finished: each step names itself when its bound runs out.
export async function waitForDownloadUnderWay(session, { file = null } = {}) {
  await session.waitFor("return App.state.currentUpdateMode === 'download'", bounded(CHECK_BOUND)).catch((e) => {
    throw new Error(`the check did not answer with files to download: ${e.message}`);
  });
  await session
    .waitFor(
      `const [file] = arguments, s = App.state;
       return s.downloadedSize > 0 && s.downloadedSize < s.totalSize && (!file || s.currentFileName === file)`,
      { ...bounded(FIRST_BYTES_BOUND), args: [file] },
    )
    .catch((e) => {
      throw new Error(`the download did not move: ${e.message}`);
    });
}

// Waits until the game may be launched: nothing pending, the button enabled.
export async function waitUntilReady(session, seconds = 120) {
  await session.waitFor(
    `const s = App.state, btn = document.getElementById('launch-game-btn');
     return s.currentUpdateMode === 'ready' && !s.isUpdateAvailable && !s.isGameRunning && !!btn && !btn.disabled`,
    bounded(seconds),
  );
}

export async function launchGame(session) {
  await session.execute("document.getElementById('launch-game-btn').click()");
}

// From now on the page keeps each game_status payload (how the last game
// ended, or why it could not start) for gameStatuses.
export const watchGameStatus = (session) =>
  session.execute(`window.__gameStatuses = [];
    if (!window.__gameStatusWatched) {
      window.__gameStatusWatched = true;
      velmor.listen("game_status", (e) => window.__gameStatuses.push(e.payload));
    }`);
export const gameStatuses = (session) => session.execute("return window.__gameStatuses ?? []");

// Also ends once a watched game has reported its end: a start that fails
// reports it at once.
export const waitForGameRunning = (session, seconds = 30) =>
  session.waitFor(
    "return App.state.isGameRunning === true || (window.__gameStatuses?.length ?? 0) > 0",
    bounded(seconds),
  );

export const waitForGameEnded = (session, seconds = 60) =>
  session.waitFor(
    "const btn = document.getElementById('launch-game-btn'); return App.state.isGameRunning === false && !!btn && !btn.disabled",
    bounded(seconds),
  );

// Two animation frames, so what the page just changed is painted.
export const settle = (session) =>
  session.executeAsync(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
  );
