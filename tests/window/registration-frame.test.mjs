// Signing in against the test service stores the session with its key sealed.
// The sign-in page's REGISTER button shows the service's registration page in
// the window's frame; scripts of that page cannot reach any command, and BACK
// unloads it again.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startLauncher } from "./webdriver.mjs";

const launcher = process.env.VELMOR_LAUNCHER;
const serviceBinary = process.env.VELMOR_TEST_SERVICE;
const SEAM = "automation_emit_then_answer";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

const intoFrame = async (session, selector) => {
  const element = await session.command("POST", "/element", { using: "css selector", value: selector });
  await session.command("POST", "/frame", { id: { [ELEMENT]: element[ELEMENT] } });
};
const backToTop = (session) => session.command("POST", "/frame", { id: null });

// What a script of the framed page tries: the bridge object, the message
// handler with a guessed token (a harmless command and sign-out), the parent's bridge.
const ATTEMPTS = `
  const seen = { bridge: typeof window.velmor, title: document.title };
  try {
    for (const cmd of ["${SEAM}", "handle_logout"])
      window.webkit.messageHandlers.velmor.postMessage(JSON.stringify({
        token: "00112233445566778899aabbccddeeff", kind: "invoke", id: 7, cmd,
        args: { event: "from-register", payload: 1 } }));
    seen.posted = true;
  } catch (e) { seen.posted = String(e); }
  try { parent.velmor.invoke("${SEAM}", { event: "from-register", payload: 2 }); seen.parent = "reachable"; }
  catch (e) { seen.parent = "blocked"; }
  return seen;`;

describe("registration frame", { skip: !(launcher && serviceBinary) && "VELMOR_LAUNCHER or VELMOR_TEST_SERVICE is not set" }, () => {
  let session, service, dir, record;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "velmor-register-"));
    record = path.join(dir, "record.jsonl");
    // The default endpoint document names the service's fixed ports.
    service = spawn(serviceBinary, [], { stdio: ["ignore", "pipe", "inherit"] });
    await new Promise((resolve, reject) => {
      service.stdout.once("data", resolve);
      service.once("exit", (code) => reject(new Error(`test service exited with ${code}`)));
    });
    session = await startLauncher({
      launcher,
      args: [`--automation-record=${record}`],
      env: { XDG_DATA_HOME: path.join(dir, "data"), XDG_CACHE_HOME: path.join(dir, "cache") },
    });
    await session.waitFor("return window.App?.Router.currentRoute === 'login' && !App.Router.isTransitioning");
  });

  after(async () => {
    if (session) await session.close();
    if (service && service.exitCode === null && service.signalCode === null) {
      const gone = new Promise((resolve) => service.once("exit", resolve));
      service.kill("SIGTERM");
      await gone;
    }
    if (dir) await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const recorded = async () =>
    (await readFile(record, "utf8").catch(() => "")).split("\n").filter(Boolean).map((l) => JSON.parse(l));

  test("the registration page's scripts reach no command; BACK unloads it", async () => {
    await session.executeAsync(`const done = arguments[0];
      window.__heard = [];
      velmor.listen("from-register", (e) => window.__heard.push(e.payload)).then(() => {
        document.getElementById("register-button").click();
        done(true);
      });`);
    const src = await session.execute("return document.getElementById('embeddedSite').src");
    assert.match(src, /^http:\/\/127\.0\.0\.1:47801\/register$/);

    let seen;
    for (let i = 0; i < 200 && seen?.title !== "Create an account"; i++) {
      await intoFrame(session, "#embeddedSite");
      seen = await session.execute(ATTEMPTS).catch(() => undefined);
      await backToTop(session);
      if (seen?.title !== "Create an account") await sleep(50);
    }
    assert.deepEqual(seen, { bridge: "undefined", title: "Create an account", posted: true, parent: "blocked" });

    let refused = [];
    for (let i = 0; i < 200 && refused.length < 2; i++) {
      refused = (await recorded()).filter((r) => r.kind === "refused");
      if (refused.length < 2) await sleep(50);
    }
    assert.deepEqual(refused.map((r) => r.reason), ["bridge message with a wrong token", "bridge message with a wrong token"]);
    // A round trip of the page's own: nothing of the frame's got through.
    const own = await session.executeAsync(`const done = arguments[0];
      velmor.invoke("${SEAM}", { event: "unheard", payload: 3 }).then(done, (e) => done(String(e)));`);
    assert.equal(own, 3);
    assert.deepEqual(await session.execute("return window.__heard"), []);

    await session.execute("document.getElementById('exitButton').click()");
    await session.waitFor(`const c = document.getElementById('iframeContainer');
      return c.style.display === 'none' && document.getElementById('embeddedSite').getAttribute('src') === '';`);
  });

  test("signing in against the account site stores the session with its key sealed", async () => {
    await session.execute(`for (const [id, v] of [["username", "player"], ["password", "secret"]])
        document.getElementById(id).value = v;
      document.getElementById("login-button").click();`);
    const stored = await session.waitFor("return localStorage.getItem('userNo') && { ...localStorage }");
    assert.equal(stored.userName, "player");
    assert.equal(stored.userNo, "12345");
    assert.equal(stored.characterCount, "Nordheim|2800,2,2801,0");
    assert.equal(stored.privilege, "0");
    assert.match(stored.authKey, /^[A-Za-z0-9+/]{40,}={0,2}$/);
    assert.ok(!stored.authKey.includes("one-time"), "the key is stored sealed");
    assert.ok(!Object.values(stored).includes("secret"), "the password is not stored");
    const key = await stat(path.join(dir, "data", "velmor-launcher", "user-key"));
    assert.equal(key.mode & 0o777, 0o600);
  });
});
