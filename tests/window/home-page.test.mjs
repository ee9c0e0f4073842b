// The home page in the real WebKitGTK window: its news tiles and our page's
// other new windows open in the system browser (recorded under automation),
// a remote page in the registration frame opens nothing, and at 1282 x 759
// no box cuts its text with WebKit's own fonts and metrics.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { clipsIn, shotFolder } from "../page/helpers/look.mjs";
import { settle } from "../e2e/road.mjs";
import { startLauncher } from "./webdriver.mjs";

const launcher = process.env.VELMOR_LAUNCHER;
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// A remote page as the registration frame could hold one: a link with a
// target and a button that calls window.open.
const REMOTE = `<!doctype html><title>remote</title>
  <a id="link" href="https://example.org/from-frame-link" target="_blank">news</a>
  <button id="popup" onclick="window.open('https://example.org/from-frame-open')">open</button>`;

const NEWS = {
  WARTUNG_enabled: true,
  WARTUNG_info_text: "Maintenance until 18:00 today; thank you for waiting",
  News_side_title_text: "The Nordmark season opens",
  News_side_text: "New quests, a new dungeon and the winter market await you in Nordmark.",
  News_img_url: "assets/thumbnail.png",
  Advertisement_left_img_url: "assets/thumbnail.png", Advertisement_left_text: "Double experience weekend",
  Advertisement_mid_img_url: "assets/thumbnail.png", Advertisement_mid_text: "Guild tournament: sign up now",
  Advertisement_right_img_url: "assets/thumbnail.png", Advertisement_right_text: "Winter coins offer",
};

// A click as the player makes it (real input events, so a user gesture).
const click = async (session, selector) => {
  const element = await session.command("POST", "/element", { using: "css selector", value: selector });
  await session.command("POST", `/element/${element[ELEMENT]}/click`, {});
};

describe("home page in the window", { skip: !launcher && "VELMOR_LAUNCHER is not set" }, () => {
  let session, server, origin, dir, record;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "velmor-home-"));
    record = path.join(dir, "record.jsonl");
    server = http.createServer((req, res) => res.writeHead(200, { "content-type": "text/html" }).end(REMOTE));
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    origin = `http://127.0.0.1:${server.address().port}`;
    // A settings file naming a game folder, so the home page does not ask for one.
    await mkdir(path.join(dir, "src"));
    await writeFile(path.join(dir, "src", "velmor_config.ini"), `[game]\r\npath=${dir}\r\nlang=EUR\r\n`);
    session = await startLauncher({
      launcher,
      args: [`--automation-record=${record}`],
      env: { XDG_DATA_HOME: path.join(dir, "data"), XDG_CACHE_HOME: path.join(dir, "cache") },
      cwd: dir,
    });
    await session.waitFor("return window.App?.Router.currentRoute === 'login' && !App.Router.isTransitioning");
    // A stored session, as a sign-in leaves it; the news as the web host
    // would send it, through the page's own loader, which the home page's
    // set-up calls.
    await session.executeAsync(`const [news, done] = arguments;
      Object.entries({ authKey: "sealed", userName: "Ragnhild", userNo: "42", characterCount: "1,2", permission: "0",
        privilege: "0", isFirstLaunch: "false" }).forEach(([k, v]) => localStorage.setItem(k, v));
      window.fetchData = async () => news;
      App.Router.navigate("home").then(() => done(true), (e) => done(String(e)));`, [NEWS]);
    await session.waitFor("return !!document.getElementById('AdTextId3')?.textContent");
    await session.waitFor(`return App.Router.currentRoute === 'home' && !App.Router.isTransitioning &&
      [...document.images].every((i) => i.complete)`);
  });

  after(async () => {
    if (session) await session.close();
    server?.close();
    if (dir) await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const opened = async () =>
    (await readFile(record, "utf8").catch(() => "")).split("\n").filter(Boolean).map((l) => JSON.parse(l))
      .filter((r) => r.kind === "open").map((r) => r.url);
  const waitForOpens = async (n) => {
    for (let i = 0; i < 100 && (await opened()).length < n; i++) await sleep(50);
    return opened();
  };

  test("nothing is cut at 1282 x 759 and the avatar stands clear of the header links", async () => {
    // A download's file name, with descenders, in a partly filled bar.
    await session.execute(`App.setState({ isUpdateAvailable: true, currentUpdateMode: "download", currentProgress: 35,
      currentFileName: "Q7Game/CookedPC/Sound_Data/Packages/PC_Skill_Jumpy.gpk" });`);
    await session.waitFor("return document.getElementById('current-file').textContent === 'PC_Skill_Jumpy.gpk'");
    // The bar grows to its width in a transition: measured once it has ended.
    await session.waitFor(`return document.getAnimations().every((a) =>
      a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity)`);
    await settle(session);
    await session.screenshot(path.join(shotFolder(), "webkit-home.png"));
    const problems = await session.execute(`return (${clipsIn})(arguments[0])`, [[
      "#NewsSideTitleTextId", "#NewsTextId", "#NewsWartungImgId", "#NewsWartungTextId", "#AdTextId1", "#AdTextId2",
      "#AdTextId3", "#dl-status-string", "#current-file", ".launch-game", ".top-button-frame .top-button",
    ]]);
    const gap = await session.execute(`const avatar = document.querySelector(".btn-user-avatar").getBoundingClientRect();
      const forum = document.querySelector(".top-button-frame .top-button").getBoundingClientRect();
      return forum.left - avatar.right;`);
    assert.deepEqual({ problems, avatarClear: gap >= 8 }, { problems: [], avatarClear: true }, `avatar ${gap} px from "Forum"`);
  });

  test("news texts far longer than their tiles end in an ellipsis, the banner and a player's long name kept", async () => {
    const repeat = (text, n) => Array.from({ length: n }, () => text).join(" ");
    const long = {
      ...NEWS,
      WARTUNG_info_text: repeat(NEWS.WARTUNG_info_text, 6),
      News_side_title_text: repeat(NEWS.News_side_title_text, 5),
      News_side_text: repeat(NEWS.News_side_text, 12),
      Advertisement_left_text: repeat(NEWS.Advertisement_left_text, 5),
      Advertisement_mid_img_url: "assets/no-such-picture.png",
      Advertisement_right_text: repeat(NEWS.Advertisement_right_text, 8),
    };
    const name = "Ragnhild_Sigrunsdottir_of_the_Northern_Fjords";
    // The router loads the home page again (signed in, the sign-in page
    // leads there), with the new name and news.
    const reload = async (news, player) => {
      await session.execute(`const [news, player] = arguments;
        localStorage.setItem("userName", player);
        window.fetchData = async () => news;
        document.getElementById("home-page").dataset.old = "1";
        location.hash = "login";`, [news, player]);
      await session.waitFor(`const page = document.getElementById("home-page");
        return !!page && !page.dataset.old && !App.Router.isTransitioning &&
          !!document.getElementById("AdTextId3").textContent && [...document.images].every((i) => i.complete)`);
    };
    await reload(long, name);
    await click(session, ".btn-user-avatar");
    await session.waitFor("return getComputedStyle(document.querySelector('.dropdown-panel-wrapper')).opacity === '1'");
    await settle(session);
    await session.screenshot(path.join(shotFolder(), "webkit-home-long.png"));
    const problems = await session.execute(`return (${clipsIn})(arguments[0])`, [[
      "#NewsSideTitleTextId", "#NewsTextId", "#NewsWartungTextId", "#AdTextId1", "#AdTextId2", "#AdTextId3", "#userName",
    ]]);
    const seen = await session.execute(`const box = (sel) => document.querySelector(sel).getBoundingClientRect();
      const img = document.getElementById("AdImgId2");
      return { banner: box("#NewsWartungImgId").height >= 30, nameInMenu: box("#userName").right <= box(".dropdown-panel").right,
        failedPicture: getComputedStyle(img).visibility };`);
    await click(session, ".btn-user-avatar");
    assert.deepEqual({ problems, ...seen }, { problems: [], banner: true, nameInMenu: true, failedPicture: "hidden" });
    await reload(NEWS, "Ragnhild");
  });

  test("a news tile, a link with a target and window.open of our page open in the system browser", async () => {
    const front = await session.execute("return document.getElementById('AdImgId1Href').href");
    assert.equal(front, "http://127.0.0.1:47802/");
    await click(session, "#AdImgId1Href");
    assert.deepEqual(await waitForOpens(1), [front]);

    await session.execute(`const a = document.createElement("a");
      a.id = "own-link"; a.href = "https://example.org/own-link"; a.target = "_blank"; a.textContent = "own";
      a.style.cssText = "position:fixed;left:300px;top:640px;z-index:9000;color:#fff";
      document.body.appendChild(a);`);
    await click(session, "#own-link");
    assert.equal(await session.execute("return window.open('https://example.org/own-open')"), null);
    assert.deepEqual(await waitForOpens(3), [front, "https://example.org/own-link", "https://example.org/own-open"]);
    assert.equal((await session.command("GET", "/window/handles")).length, 1);
    assert.equal(await session.execute("return location.href"), "velmor://localhost/index.html#home");
  });

  test("the registration frame's remote page opens no window", async () => {
    const openedBefore = (await opened()).length;
    await session.execute("showIframe(arguments[0])", [`${origin}/register`]);
    await session.waitFor("return document.getElementById('iframeContainer').classList.contains('show')");
    const frame = await session.command("POST", "/element", { using: "css selector", value: "#embeddedSite" });
    let ready = false;
    for (let i = 0; i < 100 && !ready; i++) {
      await session.command("POST", "/frame", { id: { [ELEMENT]: frame[ELEMENT] } });
      ready = await session.execute("return document.title === 'remote'").catch(() => false);
      if (!ready) {
        await session.command("POST", "/frame", { id: null });
        await sleep(50);
      }
    }
    assert.ok(ready, "the remote page loaded in the frame");
    await click(session, "#link");
    await click(session, "#popup");
    await session.command("POST", "/frame", { id: null });
    // Our own window.open afterwards: once it is recorded, anything the
    // frame asked for would have been recorded before it.
    await session.execute("window.open('https://example.org/after-frame')");
    const all = await waitForOpens(openedBefore + 1);
    assert.deepEqual(all.slice(openedBefore), ["https://example.org/after-frame"]);
    assert.equal((await session.command("GET", "/window/handles")).length, 1);
    await session.execute("closeIframe()");
  });
});
