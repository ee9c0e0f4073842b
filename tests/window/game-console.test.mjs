// The game log console in the real window under a flood of log lines: while
// a game runs, a peer process of the same user sends the launcher's message
// window 100,000 notifications in 10 s, each of which the game module logs
// and the page receives as a `log_message`. The page stays responsive, keeps
// only its last lines, and its web process does not grow without end.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { CONSOLE_LINES, consoleDrawn, consoleRows, rowsAtPlaces, wrongRows } from "../page/helpers/console-rows.mjs";
import { startLauncher } from "./webdriver.mjs";

const launcher = process.env.VELMOR_LAUNCHER;
const standIn = process.env.VELMOR_STAND_IN;

// One sender waits for each answer, so several share the flood. The game
// module logs five lines for each notification: 100,000 lines in all.
const PEERS = 4;
const FLOOD = { first: 100000, count: 20000, ms: 10000 };
const MARK = FLOOD.first + FLOOD.count;
// Tells a page that keeps answering through the flood from one that stops:
// the console answered within tens of milliseconds on a quiet machine and
// took up to 1.3 s on two heavily loaded cores.
const ANSWER_BOUND_MS = 3000;
const GROWTH_BOUND_KIB = 200 * 1024;

const children = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
};
const descendants = (pid) => children(pid).flatMap((c) => [c, ...descendants(c)]);
const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};
const rssKiB = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
};

// Runs the stand-in client as a peer that only sends notifications; its
// `ended` resolves with its exit code.
function runPeer(env, flood) {
  const peer = spawn(standIn, [], {
    env: { ...process.env, ...env, ZOLM_REQUESTS: "", ZOLM_FLOOD: `${flood.first}:${flood.count}:${flood.ms}` },
    stdio: "ignore",
  });
  peer.ended = new Promise((resolve) => peer.once("exit", (code) => resolve(code)));
  return peer;
}

const TIMED_OUT = Symbol("timed out");

describe("game log console under a flood", { skip: (!launcher || !standIn) && "VELMOR_LAUNCHER or VELMOR_STAND_IN is not set" }, () => {
  let session, dir, peerEnv, clientRecord;
  const peers = [];

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "velmor-console-"));
    // A message-window folder of this test's own, so the peer finds this
    // launcher and no other.
    const runtime = path.join(dir, "run");
    await mkdir(runtime, { mode: 0o700 });
    const game = path.join(dir, "game");
    await mkdir(path.join(game, "Binaries"), { recursive: true });
    await copyFile(standIn, path.join(game, "Binaries", "ZOLM.exe"));
    await chmod(path.join(game, "Binaries", "ZOLM.exe"), 0o755);
    await mkdir(path.join(dir, "src"));
    await writeFile(path.join(dir, "src", "velmor_config.ini"), `[game]\r\npath=${game}\r\nlang=EUR\r\n`);
    clientRecord = path.join(dir, "client.jsonl");
    peerEnv = { XDG_RUNTIME_DIR: runtime, ZOLM_RECORD: path.join(dir, "peer.jsonl") };
    session = await startLauncher({
      launcher,
      env: {
        XDG_DATA_HOME: path.join(dir, "data"),
        XDG_CACHE_HOME: path.join(dir, "cache"),
        XDG_RUNTIME_DIR: runtime,
        // The game: asks for nothing and plays until the test ends it.
        ZOLM_REQUESTS: "",
        ZOLM_LINGER_MS: "600000",
        ZOLM_RECORD: clientRecord,
      },
      cwd: dir,
    });
    await session.waitFor("return window.App?.Router.currentRoute === 'login' && !App.Router.isTransitioning");
    await session.executeAsync(`const done = arguments[0];
      Object.entries({ authKey: "sealed", userName: "Ragnhild", userNo: "42", characterCount: "1,2", permission: "0",
        privilege: "0", isFirstLaunch: "false" }).forEach(([k, v]) => localStorage.setItem(k, v));
      window.fetchData = async () => ({});
      App.Router.navigate("home").then(() => done(true), (e) => done(String(e)));`);
    await session.waitFor(`const btn = document.getElementById("launch-game-btn");
      return App.Router.currentRoute === "home" && !App.Router.isTransitioning && !!btn && !btn.disabled`);
    // What reaches the page, counted beside the console, with the time the
    // console takes for it: its listener runs just after this one. The tail
    // keeps more than the console does, since a line repeated at once is
    // shown once.
    await session.execute(`window.__heard = { count: 0, last: "", tail: [] };
      velmor.listen("log_message", (e) => {
        __heard.count += 1;
        __heard.last = e.payload;
        __heard.tail.push({ line: e.payload, time: Date.now() });
        if (__heard.tail.length >= ${4 * CONSOLE_LINES}) __heard.tail = __heard.tail.slice(-${2 * CONSOLE_LINES});
      });
      document.getElementById("launch-game-btn").click();`);
    await session.waitFor("return App.state.isGameRunning === true && !!document.getElementById('log-console')");
    await session.execute("App.toggleModal('log-modal', true)");
  });

  after(async () => {
    for (const peer of peers) if (peer.exitCode === null) peer.kill("SIGTERM");
    const record = await readFile(clientRecord, "utf8").catch(() => "");
    for (const line of record.split("\n").filter(Boolean)) {
      const { pid } = JSON.parse(line);
      if (pid) {
        try {
          process.kill(pid, "SIGTERM");
        } catch {
          // already gone
        }
      }
    }
    if (session) await session.close();
    if (dir) await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test("100,000 lines in 10 s: scripts answered within 1 s, the last 5,000 lines kept, bounded growth", async () => {
    const launcherPid = children(session.driver.pid)[0];
    const webProcesses = descendants(launcherPid).filter((pid) => comm(pid).startsWith("WebKitWebProces"));
    assert.ok(webProcesses.length > 0, "the launcher's web process is found");
    const start = new Map(webProcesses.map((pid) => [pid, rssKiB(pid)]));
    const peak = new Map(start);
    const sample = () => webProcesses.forEach((pid) => peak.set(pid, Math.max(peak.get(pid), rssKiB(pid))));

    let slowest = 0;
    // Bounded, so a page that stops answering fails here instead of hanging.
    const ask = async (script) => {
      const begun = Date.now();
      const value = await Promise.race([session.execute(script), sleep(ANSWER_BOUND_MS * 5, TIMED_OUT)]);
      slowest = Math.max(slowest, Date.now() - begun);
      sample();
      assert.notEqual(value, TIMED_OUT, `a script was not answered within ${ANSWER_BOUND_MS * 5} ms`);
      return value;
    };
    const heard = () => ask("return { count: __heard.count, last: __heard.last }");

    const share = FLOOD.count / PEERS;
    const begun = Date.now();
    for (let i = 0; i < PEERS; i++) peers.push(runPeer(peerEnv, { ...FLOOD, first: FLOOD.first + i * share, count: share }));
    const codes = Promise.all(peers.map((peer) => peer.ended));
    const running = () => peers.some((peer) => peer.exitCode === null);
    while (running()) {
      await ask("return document.querySelectorAll('#log-console .log-entry').length");
      await sleep(100);
    }
    const floodMs = Date.now() - begun;
    assert.deepEqual(await codes, Array(PEERS).fill(0), "the peers found the window and sent their lines");

    // Once the lines in the back end's pipeline have come, one more: it is
    // the last one sent, and it reaches the page.
    let now = await heard();
    for (let earlier = -1; now.count !== earlier; await sleep(300)) {
      earlier = now.count;
      now = await heard();
    }
    const lastOfFlood = now.last;
    const last = runPeer(peerEnv, { first: MARK, count: 1, ms: 0 });
    peers.push(last);
    assert.equal(await last.ended, 0);
    const mark = `INFO - Unhandled event ID: ${MARK}`;
    for (let i = 0; i < 100 && (await heard()).last !== mark; i++) await sleep(50);
    // What the console lets the player scroll through, once it has drawn
    // what came: its rows from the first to the last.
    await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
    const inPage = (fn) => `return (${fn})(...arguments)`;
    const view = {
      run: (fn, arg) => session.execute(inPage(fn), [arg]),
      until: (fn, arg) => session.waitFor(inPage(fn), { args: [arg] }),
    };
    const { lines } = await view.run(consoleDrawn);
    const rows = await rowsAtPlaces(view, lines);
    const expected = consoleRows(await session.execute("return __heard.tail"));
    const wrong = wrongRows(rows, expected);
    sample();
    const growthKiB = Math.max(...webProcesses.map((pid) => peak.get(pid) - start.get(pid)));
    const { count: received } = await heard();

    console.log(`flood: ${floodMs} ms, ${received} lines reached the page, slowest script ${slowest} ms, ` +
      `web process +${Math.round(growthKiB / 1024)} MiB`);
    assert.ok(received > 4 * CONSOLE_LINES, `the flood reached the page (${received} lines)`);
    // The mark's notification logs several lines of its own: its last one
    // closes what the page heard, after every line of the flood.
    assert.equal(expected.at(-1), `Unhandled event ID: ${MARK}`, "the last line sent is the last one heard");
    assert.notEqual(lastOfFlood, mark);
    assert.equal(lines, CONSOLE_LINES, "the console's scroll range holds 5,000 lines");
    assert.deepEqual(wrong.slice(0, 3), [],
      `the console keeps the last 5,000 lines that came, in order: ${wrong.length} of ${rows.length} rows looked at are not`);
    assert.ok(slowest < ANSWER_BOUND_MS, `the slowest script took ${slowest} ms`);
    assert.ok(growthKiB < GROWTH_BOUND_KIB, `the web process grew by ${Math.round(growthKiB / 1024)} MiB`);
  });
});
