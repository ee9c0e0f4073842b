// One player's machine for an end-to-end test: the launcher copied into a
// folder of its own (its file cache lives beside it), a working folder for
// its settings file, its own page storage, a player's game folder (empty, as
// a new player's, or holding the stand-in client), and the server's game
// folder with the same client as a listed file.
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

import { startLauncher } from "../window/webdriver.mjs";

export const binaries = {
  launcher: process.env.VELMOR_LAUNCHER,
  service: process.env.VELMOR_TEST_SERVICE,
  client: process.env.VELMOR_STAND_IN,
};
export const missingBinaries = !binaries.launcher || !binaries.service || !binaries.client;

export async function makeWorld(serverFiles, { playerHasClient = true } = {}) {
  const root = await mkdtemp(path.join(tmpdir(), "velmor-e2e-"));
  const w = {
    root,
    launcher: path.join(root, "bin", "velmor-launcher"),
    cwd: path.join(root, "cwd"),
    server: path.join(root, "server"),
    player: path.join(root, "player"),
    record: path.join(root, "client.jsonl"),
  };
  await mkdir(path.dirname(w.launcher), { recursive: true });
  await copyFile(binaries.launcher, w.launcher);
  await chmod(w.launcher, 0o755);
  await mkdir(w.cwd, { recursive: true });
  await mkdir(w.player, { recursive: true });
  for (const folder of playerHasClient ? [w.server, w.player] : [w.server]) {
    await mkdir(path.join(folder, "Binaries"), { recursive: true });
    await copyFile(binaries.client, clientIn(folder));
    await chmod(clientIn(folder), 0o755);
  }
  for (const [rel, bytes] of Object.entries(serverFiles)) await put(w.server, rel, bytes);
  return w;
}

export const clientIn = (folder) => path.join(folder, "Binaries", "ZOLM.exe");

export async function put(folder, rel, bytes) {
  await mkdir(path.dirname(path.join(folder, rel)), { recursive: true });
  await writeFile(path.join(folder, rel), bytes);
}

export const removeWorld = (w) => rm(w.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });

// Starts the launcher of this world under WebDriver; the folder picker
// answers the player's folder.
export const openLauncher = (w, env = {}) =>
  startLauncher({
    launcher: w.launcher,
    cwd: w.cwd,
    args: [`--automation-folder=${w.player}`, `--automation-record=${path.join(w.root, "shell.jsonl")}`],
    env: {
      XDG_DATA_HOME: path.join(w.root, "data"),
      XDG_CACHE_HOME: path.join(w.root, "cache"),
      ZOLM_RECORD: w.record,
      // No session or accessibility bus: their daemons, started on demand,
      // would outlive the launcher holding the test's output open.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(w.root, "no-session-bus")}`,
      NO_AT_BRIDGE: "1",
      AT_SPI_BUS_ADDRESS: `unix:path=${path.join(w.root, "no-a11y-bus")}`,
      WEBKIT_A11Y_BUS_ADDRESS: `unix:path=${path.join(w.root, "no-a11y-bus")}`,
      ...env,
    },
  });

// What the stand-in client heard, one object a line.
export const clientRecord = async (w) =>
  (await readFile(w.record, "utf8").catch(() => "")).split("\n").filter(Boolean).map((l) => JSON.parse(l));

export const replyText = (record, id) =>
  record.filter((r) => r.reply === id).map((r) => Buffer.from(r.hex, "hex"));
