// The road of a player in the real launcher window against the test service
// and the stand-in client: first launch with an empty game folder, sign-in,
// check, download of every listed file (the client among them), launch, the
// client's three requests, the end of the game; the session kept across
// a restart, sign-out and sign-in again; the language kept across a restart.
// The tests run in order and share one world: each starts from the session,
// the settings and the game folder that the one before it leaves.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { readFile, rm, stat } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
  DEMO_ACCOUNT,
  chooseFolderOnFirstLaunch,
  gameStatuses,
  launchGame,
  pageState,
  signIn,
  startService,
  waitForDownloadUnderWay,
  waitForGameEnded,
  waitForGameRunning,
  waitUntilReady,
  watchGameStatus,
} from "./road.mjs";
import {
  binaries,
  clientIn,
  clientRecord,
  makeWorld,
  missingBinaries,
  openLauncher,
  removeWorld,
  replyText,
} from "./world.mjs";

const SERVER_FILES = {
  "Data/maps/north.dat": Buffer.alloc(1500, "n"),
  "Data/sounds/wind.dat": Buffer.alloc(2600, "w"),
  "Movies/intro.bik": Buffer.alloc(300000, "m"),
};
const utf16 = (s) => Buffer.from(s, "utf16le");
// The launcher runs under this process's umask (the driver passes it on).
const processUmask = () => parseInt(/^Umask:\s*([0-7]+)$/m.exec(readFileSync("/proc/self/status", "utf8"))[1], 8);
// It trickles (about 80 KB/s), so the page is seen in the middle of its download.
const SLOW_FILE = "Movies/intro.bik";

describe("the road of a session", { skip: missingBinaries && "launcher, service or client not given" }, () => {
  let w, service, session, ticket;
  const env = { ZOLM_LINGER_MS: "1500" };

  before(async () => {
    w = await makeWorld(SERVER_FILES, { playerHasClient: false });
    service = await startService(binaries.service, {
      files: w.server,
      knobs: { [`files.fault.${SLOW_FILE}`]: "drip", "files.drip_bytes": "8192", "files.drip_ms": "100" },
    });
  });
  after(async () => {
    await session?.close();
    await service?.stop();
    if (w) await removeWorld(w);
  });

  const restart = async () => {
    await session.close();
    session = await openLauncher(w, env);
  };

  // While files come in, neither LAUNCH GAME nor the language selector can be used.
  const downloadKeepsControlsOff = async () => {
    await waitForDownloadUnderWay(session);
    const during = await pageState(session);
    assert.deepEqual([during.launchEnabled, during.languageEnabled], [false, false], "controls during the download");
  };

  // Launches, waits for the end of the game, and answers what the client heard.
  const playOnce = async () => {
    const heardBefore = (await clientRecord(w)).length;
    await watchGameStatus(session);
    await launchGame(session);
    await waitForGameRunning(session);
    await waitForGameEnded(session);
    assert.deepEqual(await gameStatuses(session), ["Game exited with status: ExitStatus(ExitStatus(0))"]);
    const heard = (await clientRecord(w)).slice(heardBefore);
    assert.deepEqual(heard.filter((r) => "request" in r).map((r) => [r.request, r.result]), [[1, 1], [3, 1], [5, 1]]);
    assert.deepEqual(replyText(heard, 2), [utf16("12345")], "the account name is the user number");
    assert.equal(replyText(heard, 4).length, 1);
    assert.ok(replyText(heard, 4)[0].length > 0, "a session ticket");
    assert.equal(replyText(heard, 6).length, 1);
    assert.ok(replyText(heard, 6)[0].length > 0, "a server list");
    return heard;
  };

  test("first launch from an empty folder: sign-in, folder, check, download, launch, the game's end", async () => {
    session = await openLauncher(w, env);
    await signIn(session, DEMO_ACCOUNT);
    await chooseFolderOnFirstLaunch(session);
    await downloadKeepsControlsOff();
    await waitUntilReady(session);
    for (const [rel, bytes] of Object.entries(SERVER_FILES))
      assert.deepEqual(await readFile(path.join(w.player, rel)), bytes, rel);
    const client = clientIn(w.player);
    assert.deepEqual(await readFile(client), await readFile(binaries.client), "the client came with the list");
    const mode = async () => (await stat(client)).mode & 0o777;
    const created = 0o666 & ~processUmask();
    assert.equal(await mode(), created, "a new file is written with the modes the umask leaves");
    const heard = await playOnce();
    assert.equal(await mode(), created | 0o100, "the start gave the client only the user's execute bit");
    assert.deepEqual(heard[0].args, ["-LANGUAGEEXT=GER"]);
    ticket = replyText(heard, 4)[0];
    const ready = await pageState(session);
    assert.equal(ready.running, false);
    assert.equal(ready.launchEnabled, true);
  });

  test("the session outlives a restart; sign-out and sign-in again", async () => {
    await restart();
    await waitUntilReady(session);
    assert.equal((await pageState(session)).route, "home", "no sign-in after a restart");
    const heard = await playOnce();
    assert.deepEqual(replyText(heard, 4), [ticket], "the stored session carries the same ticket");

    await session.execute("document.getElementById('logout-link').click()");
    // The check after this sign-in fetches the file again, while the home page
    // that the sign-in brought is still being set up.
    await rm(path.join(w.player, SLOW_FILE));
    await signIn(session, DEMO_ACCOUNT);
    await downloadKeepsControlsOff();
    await waitUntilReady(session);
    assert.deepEqual(await readFile(path.join(w.player, SLOW_FILE)), SERVER_FILES[SLOW_FILE]);
    assert.equal(await session.execute("return !!document.getElementById('first-launch-modal')"), false,
      "the first-launch welcome does not come back");
    await playOnce();
  });

  test("the language chosen stays after a restart", async () => {
    await session.execute(`const li = document.querySelector("ul.select-options li[rel='FRA']"); li.click();`);
    await session.waitFor("return App.currentLanguage === 'FRA' && document.getElementById('launch-game-btn')?.textContent === 'LANCER LE JEU'");
    await restart();
    await waitUntilReady(session);
    assert.equal(await session.execute("return App.currentLanguage"), "FRA");
    assert.equal(await session.execute("return document.getElementById('launch-game-btn').textContent"), "LANCER LE JEU");
    const heard = await playOnce();
    assert.deepEqual(heard[0].args, ["-LANGUAGEEXT=FRA"]);
  });
});
