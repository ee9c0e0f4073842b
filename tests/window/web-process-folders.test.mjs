// Started with relative XDG folders, the launcher hands its web processes
// the absolute folders it uses itself, so nothing of theirs (shader and font
// caches) lands under the folder it was started from. (That folder itself is
// not looked at: the driver, started with the same environment there, makes
// folders of its own.)
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { descendantPids, startLauncher } from "./webdriver.mjs";

const launcher = process.env.VELMOR_LAUNCHER;

const commandName = (pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim();
const environment = (pid) =>
  Object.fromEntries(readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").filter(Boolean)
    .map((entry) => [entry.slice(0, entry.indexOf("=")), entry.slice(entry.indexOf("=") + 1)]));

describe("relative XDG folders", { skip: !launcher && "VELMOR_LAUNCHER is not set" }, () => {
  let session, dir, home;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "velmor-xdg-"));
    home = path.join(dir, "home");
    await mkdir(path.join(dir, "src"), { recursive: true });
    await mkdir(home);
    await writeFile(path.join(dir, "src", "velmor_config.ini"), `[game]\r\npath=${dir}\r\nlang=EUR\r\n`);
    session = await startLauncher({
      launcher,
      env: { HOME: home, XDG_DATA_HOME: "rel/data", XDG_CACHE_HOME: "rel/cache", XDG_CONFIG_HOME: "rel/config" },
      cwd: dir,
    });
    await session.waitFor("return window.App?.Router.currentRoute === 'login' && !App.Router.isTransitioning");
  });

  after(async () => {
    if (session) await session.close();
    if (dir) await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test("the web processes get the launcher's absolute folders", () => {
    const helpers = descendantPids(session.driver.pid).filter((pid) => /^WebKit(Web|Network)P/.test(commandName(pid)));
    assert.ok(helpers.some((pid) => commandName(pid).startsWith("WebKitWebProc")), "a web process runs");
    for (const pid of helpers) {
      const env = environment(pid);
      assert.deepEqual(
        [env.XDG_DATA_HOME, env.XDG_CACHE_HOME, env.XDG_CONFIG_HOME],
        [path.join(home, ".local", "share"), path.join(home, ".cache"), path.join(home, ".config")],
        commandName(pid),
      );
    }
  });
});
