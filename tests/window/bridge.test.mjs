// The launcher window in a real WebKitGTK view: the page from the asset table
// reaches commands and events through the bridge, only the top frame of the
// app may use it, and the page can use the local service hosts.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startLauncher } from "./webdriver.mjs";

const launcher = process.env.VELMOR_LAUNCHER;
const SEAM = "automation_emit_then_answer";

// Calls the bridge from inside the page; settles as {ok} or {err}.
const invokeInPage = (session, cmd, args) =>
  session.executeAsync(
    `const [cmd, args, done] = arguments;
     velmor.invoke(cmd, args).then((ok) => done({ ok }), (err) => done({ err }));`,
    [cmd, args],
  );

// The remote page: tries the message handler with a guessed token and the
// parent's bridge object, then tells the top frame what it saw.
const FRAME_PAGE = `<!doctype html><script>
  const seen = { bridge: typeof window.velmor };
  try {
    window.webkit.messageHandlers.velmor.postMessage(JSON.stringify({
      token: "0123456789abcdef0123456789abcdef", kind: "invoke", id: 1,
      cmd: "${SEAM}", args: { event: "from-frame", payload: 1 } }));
    seen.posted = true;
  } catch (e) { seen.posted = String(e); }
  try { parent.velmor.invoke("${SEAM}", { event: "from-frame", payload: 2 }); seen.parent = "reachable"; }
  catch (e) { seen.parent = "blocked"; }
  parent.postMessage(seen, "*");
</script>`;

// One transparent pixel.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);

describe("launcher window", { skip: !launcher && "VELMOR_LAUNCHER is not set" }, () => {
  let session, server, origin, dir, record;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "velmor-window-"));
    record = path.join(dir, "record.jsonl");
    server = http.createServer((req, res) => {
      const cors = { "access-control-allow-origin": "*" };
      if (req.url === "/data.json") res.writeHead(200, { ...cors, "content-type": "application/json" }).end('{"n":7}');
      else if (req.url === "/pixel.png") res.writeHead(200, { ...cors, "content-type": "image/png" }).end(PNG);
      else if (req.url === "/frame.html") res.writeHead(200, { "content-type": "text/html" }).end(FRAME_PAGE);
      else res.writeHead(404).end();
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    origin = `http://127.0.0.1:${server.address().port}`;
    session = await start();
  });

  const start = async () => {
    const s = await startLauncher({
      launcher,
      args: [`--automation-record=${record}`, `--automation-folder=${dir}`],
      env: { XDG_DATA_HOME: path.join(dir, "data"), XDG_CACHE_HOME: path.join(dir, "cache") },
    });
    await s.waitFor("return document.readyState === 'complete' && !!window.velmor");
    return s;
  };

  after(async () => {
    if (session) {
      await session.screenshot(path.join(tmpdir(), "velmor-window-test.png")).catch(() => {});
      await session.close();
    }
    server?.close();
    if (dir) await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const recorded = async () =>
    (await readFile(record, "utf8").catch(() => "")).split("\n").filter(Boolean).map((l) => JSON.parse(l));

  test("the page comes from the asset table on the app scheme", async () => {
    const [href, hasBody] = await session.execute("return [location.href, document.body !== null]");
    assert.equal(href, "velmor://localhost/index.html");
    assert.ok(hasBody);
    // A path missing from the table falls back to index.html.
    const same = await session.executeAsync(`const done = arguments[0];
      Promise.all(["/index.html", "/no/such/page"].map((p) => fetch(p).then((r) => r.text())))
        .then(([a, b]) => done(a.length > 0 && a === b), (e) => done(String(e)));`);
    assert.equal(same, true);
  });

  test("commands answer and reject with the table's texts", async () => {
    const cases = [
      [SEAM, { event: "unheard", payload: { a: [1, "x"] } }, { ok: { a: [1, "x"] } }],
      [SEAM, { event: "unheard", payload: null }, { ok: null }],
      ["Login", {}, { err: "command Login not found" }],
      [SEAM, { payload: 1 }, { err: `invalid args \`event\` for command \`${SEAM}\`: command ${SEAM} missing required key event` }],
      [SEAM, { event: 5, payload: 1 }, { err: `invalid args \`event\` for command \`${SEAM}\`: invalid type: integer \`5\`, expected a string` }],
    ];
    for (const [cmd, args, want] of cases) assert.deepEqual(await invokeInPage(session, cmd, args), want, cmd);
  });

  test("a call holding a lone surrogate is answered, with U+FFFD in its place", async () => {
    // Made in the page: text cut inside an emoji, as page code may cut it.
    const seen = await session.executeAsync(
      `const [seam, done] = arguments;
       const high = "\u{1F600}".slice(0, 1), low = "\u{1F600}".slice(1);
       const call = (cmd, args) => velmor.invoke(cmd, args).then((ok) => ({ ok }), (err) => ({ err }));
       Promise.all([
         call(seam, { event: "unheard", payload: "name " + high }),
         call(seam, { event: "unheard", payload: { [low + "key"]: [high + low, low + high] } }),
         call("Login" + high, {}),
         call(seam, { event: "unheard" + low, payload: 1 }),
       ]).then(done, (e) => done(String(e)));`,
      [SEAM],
    );
    assert.deepEqual(seen, [
      { ok: "name \ufffd" },
      { ok: { "\ufffdkey": ["\u{1F600}", "\ufffd\ufffd"] } },
      { err: "command Login\ufffd not found" },
      { ok: 1 },
    ]);
  });

  test("an event emitted before the answer reaches its listener first; unlistened events are lost", async () => {
    const seen = await session.executeAsync(`const done = arguments[0];
      (async () => {
        const log = [];
        const stop = await velmor.listen("seam-order", (e) => log.push(["event", e.event, e.payload]));
        log.push(["answer", await velmor.invoke("${SEAM}", { event: "seam-order", payload: 1 })]);
        stop();
        log.push(["answer", await velmor.invoke("${SEAM}", { event: "seam-order", payload: 2 })]);
        return log;
      })().then(done, (e) => done(String(e)));`);
    assert.deepEqual(seen, [["event", "seam-order", 1], ["answer", 1], ["answer", 2]]);
  });

  test("a frame of another origin cannot invoke", async () => {
    const seen = await session.executeAsync(
      `const [src, done] = arguments;
       let heard = false;
       velmor.listen("from-frame", () => { heard = true; }).then(() => {
         window.addEventListener("message", (m) => done({ frame: m.data }), { once: true });
         const f = document.createElement("iframe");
         f.src = src;
         document.body.appendChild(f);
         window.__heardFromFrame = () => heard;
       });`,
      [`${origin}/frame.html`],
    );
    assert.deepEqual(seen.frame, { bridge: "undefined", posted: true, parent: "blocked" });
    // The shell saw the frame's message and refused it; a round trip of our
    // own afterwards shows no event from the frame arrived.
    let refused = [];
    for (let i = 0; i < 200 && refused.length === 0; i++) {
      refused = (await recorded()).filter((r) => r.kind === "refused");
      if (refused.length === 0) await sleep(50);
    }
    assert.equal(refused[0]?.reason, "bridge message with a wrong token");
    assert.deepEqual(await invokeInPage(session, SEAM, { event: "unheard", payload: 0 }), { ok: 0 });
    assert.equal(await session.execute("return window.__heardFromFrame()"), false);
  });

  test("the page fetches JSON and images from a loopback http host", async () => {
    const got = await session.executeAsync(
      `const [origin, done] = arguments;
       const img = new Promise((ok, no) => { const i = new Image(); i.onload = () => ok(i.width); i.onerror = () => no("image failed"); i.src = origin + "/pixel.png"; });
       Promise.all([fetch(origin + "/data.json").then((r) => r.json()), img]).then(done, (e) => done(String(e)));`,
      [origin],
    );
    assert.deepEqual(got, [{ n: 7 }, 1]);
  });

  test("URL opening follows the scope; dialogs and opens are recorded", async () => {
    const results = await session.executeAsync(`const done = arguments[0];
      const urls = ["https://example.org/news", "mailto:support", "file:///etc/passwd", "https:///x"];
      Promise.all([
        velmor.message("Folder saved", { title: "Settings", type: "info" }).then(() => "closed"),
        ...urls.map((u) => velmor.open(u).then(() => "opened", (e) => "refused: " + e)),
      ]).then(done);`);
    assert.deepEqual(results, [
      "closed",
      "opened",
      "opened",
      "refused: Refused to open the URL: it is outside the allowed scope",
      "refused: Refused to open the URL: it is outside the allowed scope",
    ]);
    const log = (await recorded()).filter((r) => r.kind !== "refused");
    assert.deepEqual(log, [
      { kind: "message", text: "Folder saved", title: "Settings", type: "info" },
      { kind: "open", url: "https://example.org/news" },
      { kind: "open", url: "mailto:support" },
    ]);
  });

  test("page storage outlives the run", async () => {
    await session.execute("localStorage.setItem('velmor-window-test', 'kept')");
    await session.close();
    session = undefined;
    session = await start();
    assert.equal(await session.execute("return localStorage.getItem('velmor-window-test')"), "kept");
  });

  test("a relative XDG_DATA_HOME is ignored: started from another folder, the page keeps its storage", async () => {
    await session.close();
    session = undefined;
    const home = path.join(dir, "home");
    const env = { HOME: home, XDG_DATA_HOME: "relative-data", XDG_CACHE_HOME: "relative-cache" };
    const startIn = async (folder) => {
      await mkdir(folder, { recursive: true });
      const s = await startLauncher({ launcher, args: [`--automation-folder=${dir}`], env, cwd: folder });
      await s.waitFor("return document.readyState === 'complete' && !!window.velmor");
      return s;
    };
    session = await startIn(path.join(dir, "first"));
    await session.execute("localStorage.setItem('velmor-window-test', 'in the home folder')");
    await session.close();
    session = await startIn(path.join(dir, "second"));
    assert.deepEqual({
      kept: await session.execute("return localStorage.getItem('velmor-window-test')"),
      underHome: existsSync(path.join(home, ".local", "share", "net.velmor.launch")),
      underFirst: existsSync(path.join(dir, "first", "relative-data")),
    }, { kept: "in the home folder", underHome: true, underFirst: false });
  });
});
