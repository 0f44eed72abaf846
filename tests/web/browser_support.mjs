// What the browser test and the tap benchmark share: programs started in a private KRV_ROOT,
// Debian's chromium launched through puppeteer-core, and the canvas read back and tapped.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

export const LIMIT_MS = 30000;
// The command bar's "ファイル", in screen pixels.
export const FILE_MENU = { x: 20, y: 307 };

// The programs of BIN_DIR and one browser, all ended by close().
export class Session {
  constructor(binDir) {
    this.binDir = resolve(binDir);
    this.root = mkdtempSync(join(tmpdir(), "krv-browser-"));
    this.children = [];
    this.browser = null;
  }

  start(program, args) {
    const child = spawn(join(this.binDir, program), args, {
      env: { ...process.env, KRV_ROOT: this.root, DISPLAY: "" },
      stdio: ["ignore", "pipe", "pipe"],
    });
    this.children.push(child);
    child.stderr.on("data", (chunk) => process.stderr.write(`${program}: ${chunk}`));
    child.done = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
    return child;
  }

  // krvsim serving a KRV-MX10 on COM5:, once it has plugged it in.
  async startSimulator() {
    const sim = this.start("krvsim", ["--model", "KRV-MX10", "--port", "5"]);
    await lineMatching(sim, /^serving COM5:/);
    return sim;
  }

  // KRVMX10 --web on a free loopback port, and the address it printed.
  async startServed(extraArgs = []) {
    const served = this.start("KRVMX10", ["--web", "127.0.0.1:0", ...extraArgs]);
    const [, url] = await lineMatching(served, /served at (http:\/\/\S+)/);
    return { served, url };
  }

  // A page of headless chromium (KRV_CHROMIUM) with the puppeteer-core of NODE_DIR.
  async openPage(nodeDir, url) {
    const puppeteer = createRequire(join(resolve(nodeDir), "package.json"))("puppeteer-core");
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", `--user-data-dir=${join(this.root, "chromium-profile")}`];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    this.browser = await puppeteer.launch({
      executablePath: process.env.KRV_CHROMIUM || "/usr/bin/chromium", args, headless: true });
    const page = await this.browser.newPage();
    await page.setViewport({ width: 480, height: 700 });
    await page.goto(url);
    return page;
  }

  async close() {
    if (this.browser) await this.browser.close();
    for (const child of this.children) {
      if (child.exitCode === null) child.kill("SIGTERM");
    }
    await Promise.all(this.children.map((child) => child.done));
    rmSync(this.root, { recursive: true, force: true });
  }
}

// The first line of `child`'s standard output that matches `pattern`.
export function lineMatching(child, pattern) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on("line", (line) => {
      const match = line.match(pattern);
      if (match) resolve(match);
    });
    child.done.then((code) => reject(new Error(`exited (${code}) before printing ${pattern}`)));
  });
}

export async function until(what, condition, limit = LIMIT_MS) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A PNG file's pixels as RGBA bytes, decoded by the browser itself.
export async function pngPixels(page, file) {
  const data = readFileSync(file).toString("base64");
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                          { colorSpaceConversion: "none" });
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    return Array.from(context.getImageData(0, 0, image.width, image.height).data);
  }, data);
}

export function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    return Array.from(canvas.getContext("2d").getImageData(0, 0, 240, 320).data);
  });
}

// Whether the pixel at byte `i` of two RGBA buffers differs in colour (alpha aside).
export function pixelDiffers(a, b, i) {
  return a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2];
}

export function differences(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (pixelDiffers(a, b, i)) ++count;
  }
  return a.length === b.length ? count : Infinity;
}

export function region(pixels, left, top, right, bottom) {
  const out = [];
  for (let y = top; y < bottom; ++y) {
    out.push(...pixels.slice((y * 240 + left) * 4, (y * 240 + right) * 4));
  }
  return out;
}

// Where screen pixel `point` is on the page, wherever the page placed and scaled the canvas.
export async function pagePoint(page, point) {
  const box = await (await page.$("#screen")).boundingBox();
  const scale = box.width / 240;
  return { x: box.x + (point.x + 0.5) * scale, y: box.y + (point.y + 0.5) * scale };
}

export async function tap(page, point) {
  const at = await pagePoint(page, point);
  await page.mouse.click(at.x, at.y);
}


// Waits until the page has drawn no update for `quietMs`: the program shows a settled screen
// (the server sends only changes).
export async function settled(page, quietMs = 1000) {
  let count = null;
  let since = Date.now();
  await until("a settled screen", async () => {
    const now = await page.evaluate(() => document.body.dataset.updates);
    if (now !== count) {
      count = now;
      since = Date.now();
    }
    return Date.now() - since >= quietMs;
  });
}
