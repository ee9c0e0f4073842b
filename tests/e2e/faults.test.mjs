// Faults in the real launcher window: the launcher killed while a file
// arrives (the target keeps its old bytes, and the next start fetches it),
// and a stored session whose sealed key was tampered with (no crash; the
// launch still answers the client, with the text as it was stored).
// The two tests run in order and share one world: the second starts from the
// session, the settings and the game folder that the first leaves.
import assert from "node:assert/strict";
import { readFile, readdir, stat } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import {
  DEMO_ACCOUNT,
  chooseFolderOnFirstLaunch,
  launchGame,
  pageState,
  signIn,
  startService,
  waitForDownloadUnderWay,
  waitForGameEnded,
  waitForGameRunning,
  waitForStart,
  waitUntilReady,
} from "./road.mjs";
import { binaries, clientRecord, makeWorld, missingBinaries, openLauncher, put, removeWorld, replyText } from "./world.mjs";

const BIG = "Movies/big.bik";
const SERVER_FILES = { "Data/keep.dat": Buffer.alloc(2000, "k"), [BIG]: Buffer.alloc(400000, "n") };
const OLD_BIG = Buffer.alloc(1000, "o");

// The launcher process WebKitWebDriver started for `session`.
async function launcherPid(session) {
  const pid = session.driver.pid;
  const children = await readFile(`/proc/${pid}/task/${pid}/children`, "utf8");
  return Number(children.trim().split(/\s+/)[0]);
}

describe("faults in the window", { skip: missingBinaries && "launcher, service or client not given" }, () => {
  let w, service, session;

  before(async () => {
    w = await makeWorld(SERVER_FILES);
    await put(w.player, BIG, OLD_BIG);
  });
  after(async () => {
    await session?.close();
    await service?.stop();
    if (w) await removeWorld(w);
  });

  test("killed during a download, then started again", async () => {
    // The large file trickles in at about 50 KB/s.
    service = await startService(binaries.service, {
      files: w.server,
      knobs: { [`files.fault.${BIG}`]: "drip", "files.drip_bytes": "1024", "files.drip_ms": "20" },
    });
    session = await openLauncher(w);
    await signIn(session, DEMO_ACCOUNT);
    await chooseFolderOnFirstLaunch(session);
    // The download's temporary file: hidden, beside the target, our suffix.
    const folder = path.join(w.player, path.dirname(BIG));
    const partSize = async () => {
      const names = await readdir(folder).catch(() => []);
      const part = names.find((n) => n.startsWith(`.${path.basename(BIG)}.`) && n.endsWith(".velmor-part"));
      return part ? ((await stat(path.join(folder, part)).catch(() => null))?.size ?? 0) : 0;
    };
    await waitForDownloadUnderWay(session, { file: BIG });
    // Its bytes reach the temporary file as they come.
    for (let i = 0; i < 200 && (await partSize()) === 0; i++) await sleep(50);
    assert.ok((await partSize()) > 0, "the download was under way");
    process.kill(await launcherPid(session), "SIGKILL");
    assert.deepEqual(await readFile(path.join(w.player, BIG)), OLD_BIG, "the target keeps its old bytes");
    await session.close();
    session = undefined;
    await service.stop();

    service = await startService(binaries.service, { files: w.server });
    session = await openLauncher(w);
    // Page storage written shortly before the kill may not have reached the
    // disk: the player may have to sign in and choose the folder again.
    const where = await waitForStart(
      session,
      `const r = window.App?.Router;
       return r && !r.isTransitioning && ["login", "home"].includes(r.currentRoute) && r.currentRoute`,
    );
    if (where === "login") await signIn(session, DEMO_ACCOUNT);
    const welcome = await waitForStart(
      session,
      "return !!document.getElementById('set-game-path-btn') || App.state.currentUpdateMode !== null",
    ).then(() => session.execute("return !!document.getElementById('set-game-path-btn')"));
    if (welcome) await chooseFolderOnFirstLaunch(session);
    await waitUntilReady(session);
    for (const [rel, bytes] of Object.entries(SERVER_FILES))
      assert.deepEqual(await readFile(path.join(w.player, rel)), bytes, rel);
  });

  test("a tampered stored session still launches and answers the client", async () => {
    const tampered = await session.execute(`const key = localStorage.getItem('authKey');
      const t = (key[0] === 'A' ? 'B' : 'A') + key.slice(1);
      localStorage.setItem('authKey', t);
      return t;`);
    await session.close();
    session = await openLauncher(w, { ZOLM_LINGER_MS: "1000" });
    await waitUntilReady(session);
    assert.equal((await pageState(session)).route, "home");
    await launchGame(session);
    await waitForGameRunning(session);
    await waitForGameEnded(session);
    const heard = await clientRecord(w);
    assert.deepEqual(replyText(heard, 4), [Buffer.from(tampered, "utf8")], "the text stands in for the key");
    assert.equal(replyText(heard, 6).length, 1);
    assert.equal((await pageState(session)).launchEnabled, true);
  });
});
