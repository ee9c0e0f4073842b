// A home page loaded again in the real window (back from the sign-in route,
// or after a sign-out and a new sign-in) shows the progress panel the page
// keeps in its very first frame, beside the news it keeps.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { startLauncher } from "./webdriver.mjs";

const launcher = process.env.VELMOR_LAUNCHER;

const SESSION = { authKey: "sealed", userName: "Ragnhild", userNo: "42", characterCount: "1,2", permission: "0",
  privilege: "0", isFirstLaunch: "false" };
const NEWS = { News_img_url: "assets/thumbnail.png", News_side_title_text: "The Nordmark season opens",
  News_side_text: "New quests await you.", Advertisement_right_img_url: "assets/thumbnail.png",
  Advertisement_right_text: "Winter coins offer" };
// A download under way, as its events leave the page's state.
const DOWNLOAD = { isUpdateAvailable: true, isFileCheckComplete: true, currentUpdateMode: "download", currentProgress: 35,
  currentFileName: "Data/maps/north.dat", currentFileIndex: 2, totalFiles: 3, downloadedSize: 1500, totalSize: 4300,
  currentSpeed: 2048, timeRemaining: 4 };

// Installed before the navigation: in the first animation frame after a new
// home page came into the document, what it shows beside what the kept
// state says it should show.
const WATCH_FIRST_FRAME = `window.__firstFrame = null;
  const app = document.getElementById("app");
  const watch = new MutationObserver(() => {
    const page = app.querySelector("#home-page:not([data-old])");
    if (!page) return;
    watch.disconnect();
    requestAnimationFrame(() => {
      // Read in the new page: the one it replaces may still stand beside it.
      const text = (id) => page.querySelector("#" + id).textContent;
      const progress = Math.min(100, App.calculateProgress());
      __firstFrame = {
        shown: { status: text("status-string"), percent: text("progress-percentage"),
          bar: page.querySelector("#progress-percentage-div").style.width, file: text("current-file"),
          news: text("AdTextId3") },
        kept: { status: App.getDlStatusString(), percent: "(" + Math.round(progress) + "%)", bar: progress + "%",
          file: App.getFileName(App.state.currentFileName), news: "Winter coins offer" },
      };
    });
  });
  watch.observe(app, { childList: true, subtree: true });
  document.getElementById("home-page").dataset.old = "1";`;

describe("home page loaded again", { skip: !launcher && "VELMOR_LAUNCHER is not set" }, () => {
  let session, dir;

  const signIn = () => session.executeAsync(`const [stored, news, done] = arguments;
    Object.entries(stored).forEach(([k, v]) => localStorage.setItem(k, v));
    window.fetchData = async () => news;
    App.Router.navigate("home").then(() => done(true), (e) => done(String(e)));`, [SESSION, NEWS]);
  const homeStands = () => session.waitFor(`const page = document.getElementById("home-page");
    return !!page && !page.dataset.old && App.Router.currentRoute === "home" && !App.Router.isTransitioning`);
  const firstFrame = async () => {
    const frame = await session.waitFor("return window.__firstFrame");
    await homeStands();
    return frame;
  };

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "velmor-reload-"));
    await mkdir(path.join(dir, "src"));
    await writeFile(path.join(dir, "src", "velmor_config.ini"), `[game]\r\npath=${dir}\r\nlang=EUR\r\n`);
    session = await startLauncher({
      launcher,
      env: { XDG_DATA_HOME: path.join(dir, "data"), XDG_CACHE_HOME: path.join(dir, "cache") },
      cwd: dir,
    });
    await session.waitFor("return window.App?.Router.currentRoute === 'login' && !App.Router.isTransitioning");
    await signIn();
    await homeStands();
    await session.waitFor("return document.getElementById('AdTextId3').textContent !== ''");
  });

  after(async () => {
    if (session) await session.close();
    if (dir) await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test("back from the sign-in route: the first frame shows the download the page keeps", async () => {
    await session.execute("App.setState(arguments[0])", [DOWNLOAD]);
    await session.execute(WATCH_FIRST_FRAME);
    // Signed in, the sign-in route leads to a newly loaded home page.
    await session.execute("location.hash = 'login'");
    const { shown, kept } = await firstFrame();
    assert.equal(kept.bar, "35%");
    assert.deepEqual(shown, kept);
  });

  test("after a sign-out and a new sign-in: the first frame shows the panel as it stands", async () => {
    await session.execute("document.getElementById('logout-link').click()");
    await session.waitFor("return App.Router.currentRoute === 'login' && !App.Router.isTransitioning");
    // A download keeps running across a sign-out.
    await session.execute("App.setState(arguments[0])", [{ ...DOWNLOAD, currentProgress: 60, downloadedSize: 2580 }]);
    await session.execute(WATCH_FIRST_FRAME.replace('document.getElementById("home-page").dataset.old = "1";', ""));
    await signIn();
    const { shown, kept } = await firstFrame();
    assert.equal(kept.bar, "60%");
    assert.deepEqual(shown, kept);
  });
});
