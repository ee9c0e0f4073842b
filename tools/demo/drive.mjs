// The demo without a display: drives the launcher window through WebDriver
// along a newcomer's road (sign-in, first launch with the demo folder, check,
// download, launch, the game's end), saves screenshots of the sign-in page,
// the download under way and the running game, prints their paths and each
// request of the stand-in client as it comes, and keeps the window up until
// interrupted.
//   node drive.mjs LAUNCHER SHOT_FOLDER PLAYER_FOLDER [launcher args...]
// The client's record is the file ZOLM_RECORD names (run.sh sets it).
import { open } from "node:fs/promises";
import path from "node:path";

import { startLauncher } from "../../tests/window/webdriver.mjs";
import {
  DEMO_ACCOUNT,
  chooseFolderOnFirstLaunch,
  launchGame,
  settle,
  signIn,
  waitForDownloadUnderWay,
  waitForGameEnded,
  waitForGameRunning,
  waitForSignInPage,
  waitUntilReady,
} from "../../tests/e2e/road.mjs";

const [launcher, shots, player, ...args] = process.argv.slice(2);
const session = await startLauncher({ launcher, args: [`--automation-folder=${player}`, ...args] });
let closing = false;
const close = async (code = 0) => {
  if (closing) return;
  closing = true;
  await session.close();
  process.exit(code);
};
process.on("SIGINT", () => close(0));
process.on("SIGTERM", () => close(0));

// The launcher's own output, which tells each request, goes to the
// driver's log here; the client's record tells them instead.
const REQUESTS = { 1: "the account name", 3: "the session ticket", 5: "the server list" };
function printClientRequests(file) {
  let offset = 0;
  let partial = "";
  let reading = false;
  const timer = setInterval(async () => {
    if (reading) return;
    reading = true;
    try {
      const handle = await open(file).catch(() => null);
      if (!handle) return;
      const { bytesRead, buffer } = await handle.read({ buffer: Buffer.alloc(65536), position: offset });
      await handle.close();
      offset += bytesRead;
      const lines = (partial + buffer.subarray(0, bytesRead).toString("utf8")).split("\n");
      partial = lines.pop();
      for (const line of lines) {
        const entry = JSON.parse(line);
        if ("request" in entry) console.log(`client: asks for ${REQUESTS[entry.request] ?? `request ${entry.request}`}`);
      }
    } catch (e) {
      console.error(`demo: the client's record ${file}: ${e.message}`);
    } finally {
      reading = false;
    }
  }, 200);
  timer.unref();
}
if (process.env.ZOLM_RECORD) printClientRequests(process.env.ZOLM_RECORD);

const shoot = async (name) => {
  await settle(session);
  console.log(`screenshot: ${await session.screenshot(path.join(shots, name))}`);
};

try {
  await waitForSignInPage(session);
  await shoot("1-sign-in.png");
  console.log(`demo: signing in as ${DEMO_ACCOUNT.name}`);
  await signIn(session);
  await chooseFolderOnFirstLaunch(session);
  console.log(`demo: game folder ${player}`);
  await waitForDownloadUnderWay(session);
  await shoot("2-download.png");
  await waitUntilReady(session);
  console.log("demo: game files up to date; launching");
  await launchGame(session);
  await waitForGameRunning(session);
  await shoot("3-game-running.png");
  await waitForGameEnded(session);
  console.log("demo: the game has ended and the launcher is ready again");
} catch (e) {
  console.error(`demo: ${e.message}`);
  await session.screenshot(path.join(shots, "failed.png")).then((f) => console.error(`screenshot: ${f}`), () => {});
  await close(1);
}
console.log("launcher running; press Ctrl-C to stop");
await new Promise(() => {});
