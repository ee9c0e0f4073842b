// The demo without a display: drives the launcher window through WebDriver
// along a newcomer's road (sign-in, first launch with the demo folder, check,
// download, launch, the game's end), saves screenshots of the sign-in page,
// the download under way and the running game, prints their paths, and keeps
// the window up until interrupted.
//   node drive.mjs LAUNCHER SHOT_FOLDER PLAYER_FOLDER [launcher args...]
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
