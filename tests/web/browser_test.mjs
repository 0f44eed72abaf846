// KRVMX10's screen in a real browser: Debian's chromium, headless, driven by puppeteer-core.
// A simulated KRV-MX10 (krvsim) on a pseudo-terminal in a fresh KRV_ROOT; KRVMX10 --web on the
// loopback address. The canvas must show what a headless run screenshots; a click on the A/D
// link opens the A/D page; Start draws a trace; the navigation bar's "ok" closes the page; the
// command bar's menu ends the program, and the canvas keeps the program's last picture.
//
//   node browser_test.mjs BIN_DIR NODE_DIR   (NODE_DIR holds node_modules with puppeteer-core)
// run_browser_test.sh installs puppeteer-core and runs this. KRV_SHOTS=DIR keeps a picture.
import { join } from "node:path";

import {
  FILE_MENU, LIMIT_MS, Session, canvasPixels, differences, pixelDiffers, pngPixels, region,
  settled, tap, until,
} from "./browser_support.mjs";

const [binDir, nodeDir] = process.argv.slice(2);
const session = new Session(binDir);

// Screen places, in screen pixels, of the program's controls this test taps.
const AD_LINK = { x: 42, y: 152 };         // the main form's "A/D" link
const OK_BUTTON = { x: 220, y: 13 };       // the navigation bar's "ok"
const START_STOP = { x: 197, y: 38 };      // the A/D page's Start/Stop button
const GRAPH = [20, 56, 217, 212];          // inside the A/D page's graph: left, top, right, bottom

async function main() {
  await session.startSimulator();
  const mainForm = join(session.root, "main-form.png");
  const headless = session.start("KRVMX10",
                                 ["--headless", "--exit-after", "5", "--screenshot", mainForm]);
  if ((await headless.done) !== 0) throw new Error("the headless run failed");

  const finalScreen = join(session.root, "final.png");
  const { served, url } = await session.startServed(["--screenshot", finalScreen]);
  const page = await session.openPage(nodeDir, url);

  const canvasStyle = await page.$eval("#screen", (c) => [c.clientWidth, c.clientHeight,
                                                          getComputedStyle(c).imageRendering]);
  console.log(`canvas shown at ${canvasStyle[0]} x ${canvasStyle[1]}, ${canvasStyle[2]}`);
  if (canvasStyle[0] !== 480 || canvasStyle[1] !== 640 || canvasStyle[2] !== "pixelated") {
    throw new Error("the canvas is not scaled by whole pixels to fit the window");
  }

  const expected = await pngPixels(page, mainForm);
  await until("the canvas to show the headless screenshot of the main form",
              async () => differences(await canvasPixels(page), expected) === 0);
  console.log("ok: the canvas equals the headless screenshot of the main form");

  await tap(page, AD_LINK);
  const navBar = (pixels) => region(pixels, 0, 0, 240, 26);
  await until("the A/D page", async () =>
    differences(navBar(await canvasPixels(page)), navBar(expected)) > 0);
  await settled(page);
  const adPage = await canvasPixels(page);
  console.log("ok: a click on the A/D link opened the A/D page");

  const graph = (pixels) => region(pixels, ...GRAPH);
  await tap(page, START_STOP);
  await until("a trace on the graph", async () =>
    differences(graph(await canvasPixels(page)), graph(adPage)) > 100);
  console.log("ok: Start drew a trace");
  if (process.env.KRV_SHOTS) await page.screenshot({ path: join(process.env.KRV_SHOTS, "browser-trace.png") });
  const button = (pixels) => region(pixels, START_STOP.x - 8, START_STOP.y - 8,
                                    START_STOP.x + 8, START_STOP.y + 8);
  await until("the run to end", async () =>
    differences(button(await canvasPixels(page)), button(adPage)) === 0, 60000);
  console.log("ok: the run ended");

  await tap(page, OK_BUTTON);
  await until("the main form again", async () =>
    differences(navBar(await canvasPixels(page)), navBar(expected)) === 0);
  console.log("ok: the navigation bar's ok closed the A/D page");

  await tap(page, FILE_MENU);
  // The menu opens above the command bar; the button's pressed look alone is not it.
  const menuItem = await until("the command bar's menu", async () =>
    menuItemIn(await canvasPixels(page), expected));
  await tap(page, menuItem);
  const code = await Promise.race([served.done, new Promise((r) => setTimeout(() => r("hung"), LIMIT_MS))]);
  if (code !== 0) throw new Error(`the served KRVMX10 did not end through its menu (${code})`);
  console.log("ok: the command bar's menu ended the program");
  const last = await pngPixels(page, finalScreen);
  await until("the canvas to keep the program's last picture",
              async () => differences(await canvasPixels(page), last) === 0, 5000);
  console.log("ok: the canvas shows the program's last picture");
}

// The menu's one item: the middle of what differs from `before` above the command bar, or
// null while nothing does.
function menuItemIn(pixels, before) {
  let top = 320, bottom = 0, left = 240, right = 0;
  for (let y = 26; y < 294; ++y) {
    for (let x = 0; x < 240; ++x) {
      const i = (y * 240 + x) * 4;
      if (pixelDiffers(pixels, before, i)) {
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
        left = Math.min(left, x);
        right = Math.max(right, x);
      }
    }
  }
  if (bottom < top) return null;
  return { x: Math.floor((left + right) / 2), y: Math.floor((top + bottom) / 2) };
}

let failed = false;
try {
  await main();
  console.log("PASSED");
} catch (error) {
  failed = true;
  console.log(`FAILED: ${error.message}`);
} finally {
  await session.close();
}
process.exit(failed ? 1 : 0);
