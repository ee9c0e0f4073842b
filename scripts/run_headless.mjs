// Used by run.sh without a display: starts the launcher through WebDriver,
// waits for the page to load, saves a screenshot and keeps the window up
// until interrupted.
import { startLauncher } from "../tests/window/webdriver.mjs";

const [launcher, shot, ...args] = process.argv.slice(2);
const session = await startLauncher({ launcher, args });
let closing = false;
const close = async () => {
  if (closing) return;
  closing = true;
  await session.close();
  process.exit(0);
};
process.on("SIGINT", close);
process.on("SIGTERM", close);

await session.waitFor("return document.readyState === 'complete' && !!window.velmor");
// Let the first paint of images and fonts settle before the picture.
await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
console.log(`screenshot: ${await session.screenshot(shot)}`);
console.log("launcher running; press Ctrl-C to stop");
await new Promise(() => {});
