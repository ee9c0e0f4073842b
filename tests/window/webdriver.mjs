// A small WebDriver harness for the launcher window: starts WebKitWebDriver on
// a free loopback port under the caller's DISPLAY, opens a session on the
// launcher binary (started with the automation switch), and offers script
// execution, screenshots and teardown. Later real-window tests reuse it.
import { spawn } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readFileSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function request(base, method, route, body, { timeoutMs } = {}) {
  const res = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: timeoutMs === undefined ? undefined : AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json().catch(() => ({}));
  if (!res.ok) {
    const v = json.value || {};
    throw new Error(`WebDriver ${method} ${route}: ${res.status} ${v.error || ""} ${v.message || ""}`);
  }
  return json.value;
}

export class LauncherSession {
  constructor(driver, base, id) {
    this.driver = driver;
    this.base = base;
    this.id = id;
  }

  // Runs `script` (a function body) in the page; returns its value.
  execute(script, args = []) {
    return request(this.base, "POST", `/session/${this.id}/execute/sync`, { script, args });
  }

  // Runs `script` in the page; it finishes by calling the last argument.
  executeAsync(script, args = []) {
    return request(this.base, "POST", `/session/${this.id}/execute/async`, { script, args });
  }

  // Waits (bounded) until `script` returns a truthy value in the page. The
  // bound is only reached when something is wrong: it is long enough for a
  // loaded 2-core machine, where the launcher alone can take seconds to start.
  async waitFor(script, { tries = 1200, pause = 50, args = [] } = {}) {
    for (let i = 0; i < tries; i++) {
      const v = await this.execute(script, args).catch(() => undefined);
      if (v) return v;
      await sleep(pause);
    }
    throw new Error(`page condition never held: ${script}`);
  }

  // Any other command of the session (frames, elements, window handles).
  command(method, route, body) {
    return request(this.base, method, `/session/${this.id}${route}`, body);
  }

  async screenshot(file) {
    const png = await request(this.base, "GET", `/session/${this.id}/screenshot`);
    await writeFile(file, Buffer.from(png, "base64"));
    return file;
  }

  async close() {
    // The driver does not end the browser it started; the launcher would go
    // on running after the session, so it is ended here.
    const launchers = childPids(this.driver.pid);
    // A page that no longer answers must not keep the test from ending.
    await request(this.base, "DELETE", `/session/${this.id}`, undefined, { timeoutMs: 10000 }).catch(() => {});
    for (const pid of launchers) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {
        // already gone
      }
    }
    this.driver.kill("SIGTERM");
    await new Promise((resolve) => {
      if (this.driver.exitCode !== null || this.driver.signalCode !== null) resolve();
      else this.driver.once("exit", resolve);
    });
  }
}

function childPids(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// Every process below `pid` (the launcher and the helper processes of its web view).
export const descendantPids = (pid) => childPids(pid).flatMap((child) => [child, ...descendantPids(child)]);

// Starts the driver and a session on `launcher` with `args` (the automation
// switch is added). `env` is the launcher's environment (the driver passes
// its own on), `cwd` its working folder (the driver's, which it inherits).
export async function startLauncher({ launcher, args = [], env = {}, cwd = undefined }) {
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run the window tests under xvfb-run or a desktop session");
  const port = await freePort();
  // The driver's and the launcher's output go to a file, never to the test's
  // own output: helpers that WebKit starts on demand (bus daemons) outlive the
  // launcher and would hold an inherited pipe open, so the test never ends.
  const logDir = mkdtempSync(path.join(os.tmpdir(), "velmor-webdriver-"));
  const logFd = openSync(path.join(logDir, "driver.log"), "a");
  const noBus = `unix:path=${path.join(logDir, "no-bus")}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: {
      ...process.env,
      DBUS_SESSION_BUS_ADDRESS: noBus,
      NO_AT_BRIDGE: "1",
      AT_SPI_BUS_ADDRESS: noBus,
      WEBKIT_A11Y_BUS_ADDRESS: noBus,
      ...env,
    },
    cwd,
    stdio: ["ignore", logFd, logFd],
  });
  closeSync(logFd);
  driver.logFile = path.join(logDir, "driver.log");
  const base = `http://127.0.0.1:${port}`;
  let ready = false;
  for (let i = 0; i < 200 && !ready; i++) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode} (its output: ${driver.logFile})`);
    ready = await request(base, "GET", "/status").then((v) => v && v.ready, () => false);
    if (!ready) await sleep(50);
  }
  if (!ready) {
    driver.kill("SIGTERM");
    throw new Error("WebKitWebDriver did not become ready");
  }
  try {
    const value = await request(base, "POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: launcher, args: ["--automation", ...args] },
        },
      },
    });
    return new LauncherSession(driver, base, value.sessionId);
  } catch (e) {
    driver.kill("SIGTERM");
    throw e;
  }
}
