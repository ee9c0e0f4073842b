// A real download under way in the launcher window, then a sign-out from the
// user menu and a new sign-in: the home page that the sign-in brings shows
// every field of the progress panel in its first frame, and again after
// every progress event that follows.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { DEMO_ACCOUNT, chooseFolderOnFirstLaunch, signIn, startService, waitForDownloadUnderWay } from "../e2e/road.mjs";
import { binaries, makeWorld, missingBinaries, openLauncher, removeWorld } from "../e2e/world.mjs";

// It trickles in at about 50 KB/s: a minute, far longer than a sign-out and
// a sign-in take even on a loaded machine.
const BIG = "Movies/big.bik";
const SERVER_FILES = { [BIG]: Buffer.alloc(3 * 1024 * 1024, "b"), "Data/keep.dat": Buffer.alloc(2000, "k") };
const EVENTS_AFTER = 3;
const bounded = (seconds) => ({ tries: seconds * 10, pause: 100 });

// In the page: what the panel of the newest home page shows (null for a
// field that is not shown) beside what the run says it should show, as that
// page comes in (what its first frame shows) and in the frame after each
// progress event.
const WATCH = `const [wanted] = arguments;
  window.__frames = { first: null, events: [] };
  const page = () => document.querySelector("#home-page:not([data-old])");
  const shown = () => {
    const field = (id) => {
      const el = page().querySelector("#" + id);
      return el.checkVisibility({ visibilityProperty: true }) ? el.textContent : null;
    };
    return { status: field("status-string"), counter: field("files-progress"), downloaded: field("downloaded-size"),
      total: field("total-size"), percent: field("progress-percentage"),
      bar: page().querySelector("#progress-percentage-div").style.width, file: field("current-file"),
      speed: field("download-speed"), time: field("time-remaining") };
  };
  const expected = (r) => ({ status: App.t("DOWNLOADING_FILES"), counter: "(" + r.index + "/" + r.files + ")",
    downloaded: App.formatSize(r.downloaded), total: "/ " + App.formatSize(r.total),
    percent: "(" + Math.round(Math.min(100, r.progress)) + "%)", bar: Math.min(100, r.progress) + "%",
    file: App.getFileName(r.file), speed: App.formatSpeed(r.speed), time: App.formatTime(App.state.timeRemaining) });
  const kept = () => { const s = App.state; return { index: s.currentFileIndex, files: s.totalFiles,
    downloaded: s.downloadedSize, total: s.totalSize, progress: s.currentProgress, file: s.currentFileName,
    speed: s.currentSpeed }; };
  const watch = new MutationObserver(() => {
    if (!page()) return;
    watch.disconnect();
    // Read as the page comes in, drawn in the task that puts it there: by
    // its first frame a progress event may already have moved the state on.
    __frames.first = { shown: shown(), expected: expected(kept()) };
  });
  watch.observe(document.getElementById("app"), { childList: true, subtree: true });
  // Heard after the page's own listener, so this frame callback runs after
  // the render that the event asked for; that frame shows the last event
  // that came before it.
  let latest = null;
  velmor.listen("download_progress", ({ payload }) => { latest = payload; requestAnimationFrame(() => {
    const p = latest;
    if (!__frames.first || __frames.events.length >= wanted || App.state.currentUpdateMode !== "download") return;
    __frames.events.push({ shown: shown(), expected: expected({ index: p.current_file_index, files: p.total_files,
      downloaded: p.downloaded_bytes, total: p.total_bytes, progress: p.progress, file: p.file_name,
      speed: p.speed }) });
  }); });`;

describe("a download across a sign-out and a sign-in", { skip: missingBinaries && "launcher, service or client not given" }, () => {
  let w, service, session;

  before(async () => {
    w = await makeWorld(SERVER_FILES);
    service = await startService(binaries.service, {
      files: w.server,
      knobs: { [`files.fault.${BIG}`]: "drip", "files.drip_bytes": "1024", "files.drip_ms": "20" },
    });
  });
  after(async () => {
    await session?.close();
    await service?.stop();
    if (w) await removeWorld(w);
  });

  test("the new home page shows the whole panel in its first frame and on every progress event", async () => {
    session = await openLauncher(w);
    await signIn(session, DEMO_ACCOUNT);
    await chooseFolderOnFirstLaunch(session);
    await waitForDownloadUnderWay(session, { file: BIG });

    // The player signs out from a home page that stands: the router drops a
    // navigation asked for while it still moves to a page.
    await session.waitFor(`if (App.Router.currentRoute !== "home" || App.Router.isTransitioning) return false;
      document.getElementById("home-page").dataset.old = "1";
      document.getElementById("logout-link").click();
      return true;`, bounded(60));
    await session.waitFor("return App.Router.currentRoute === 'login' && !App.Router.isTransitioning", bounded(60));
    await session.execute(WATCH, [EVENTS_AFTER]);
    await signIn(session, DEMO_ACCOUNT);

    const frames = await session
      .waitFor(`const [wanted] = arguments; return __frames.events.length >= wanted && __frames`, {
        ...bounded(120),
        args: [EVENTS_AFTER],
      })
      .catch(async (e) => {
        throw new Error(`${e.message}; seen: ${JSON.stringify(await session.execute("return window.__frames"))}`);
      });
    assert.equal(frames.first.expected.file, "big.bik", "the first frame is taken during the download");
    assert.deepEqual(frames.first.shown, frames.first.expected, "the first frame");
    frames.events.forEach(({ shown, expected }, i) => assert.deepEqual(shown, expected, `after progress event ${i + 1}`));
  });
});
