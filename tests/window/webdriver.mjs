// A small WebDriver harness for the launcher window: starts WebKitWebDriver on
// a free loopback port under the caller's DISPLAY, opens a session on the
// launcher binary (started with the automation switch), and offers script
// execution, screenshots and teardown. Later real-window tests reuse it.
import { spawn } from "node:child_process";
import { writeFile } from "node:fs/promises";
import net from "node:net";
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

async function request(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json().catch(() => ({}));
  if (!res.ok) {
    const v = json.value || {};
    throw new Error(`WebDriver ${method} ${path}: ${res.status} ${v.error || ""} ${v.message || ""}`);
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

  // Waits (bounded) until `script` returns a truthy value in the page.
  async waitFor(script, { tries = 200, pause = 50 } = {}) {
    for (let i = 0; i < tries; i++) {
      const v = await this.execute(script).catch(() => undefined);
      if (v) return v;
      await sleep(pause);
    }
    throw new Error(`page condition never held: ${script}`);
  }

  async screenshot(file) {
    const png = await request(this.base, "GET", `/session/${this.id}/screenshot`);
    await writeFile(file, Buffer.from(png, "base64"));
    return file;
  }

  async close() {
    await request(this.base, "DELETE", `/session/${this.id}`).catch(() => {});
    this.driver.kill("SIGTERM");
    await new Promise((resolve) => {
      if (this.driver.exitCode !== null || this.driver.signalCode !== null) resolve();
      else this.driver.once("exit", resolve);
    });
  }
}

// Starts the driver and a session on `launcher` with `args` (the automation
// switch is added). `env` is the launcher's environment (the driver passes
// its own on), `cwd` its working folder (the driver's, which it inherits).
export async function startLauncher({ launcher, args = [], env = {}, cwd = undefined }) {
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run the window tests under xvfb-run or a desktop session");
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...env },
    cwd,
    stdio: ["ignore", "inherit", "inherit"],
  });
  const base = `http://127.0.0.1:${port}`;
  let ready = false;
  for (let i = 0; i < 200 && !ready; i++) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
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
