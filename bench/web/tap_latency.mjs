// Tap to updated frame in a real browser on the loopback address: KRVMX10 --web against krvsim,
// headless chromium; each sample is the time from the page's pointerdown on the command bar's
// "ファイル" (the menu opens on the press) or on the form beside the menu (closing it) to the
// first screen update the page has drawn after it. Prints the median and the 95th percentile.
//
//   node bench/web/tap_latency.mjs BIN_DIR NODE_DIR [SAMPLES]
// (NODE_DIR: where the browser test's npm ci put puppeteer-core, build/tests/web/node.)
import { FILE_MENU, Session, pagePoint, until } from "../../tests/web/browser_support.mjs";

const [binDir, nodeDir, samplesText] = process.argv.slice(2);
const samples = Number(samplesText || 60);
const BESIDE_MENU = { x: 200, y: 100 };

const session = new Session(binDir);
try {
  await session.startSimulator();
  const { url } = await session.startServed();
  const page = await session.openPage(nodeDir, url);
  await until("the first update", () => page.evaluate(() => Number(document.body.dataset.updates) > 0));
  await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    canvas.addEventListener("pointerdown", () => {
      window.tapAt = performance.now();
      window.updatesAtTap = Number(document.body.dataset.updates);
    }, { capture: true });
    // Resolves as soon as the page has drawn an update after the press.
    window.untilUpdated = () => new Promise((resolve) => {
      const updated = () => window.tapAt !== undefined &&
                            Number(document.body.dataset.updates) > window.updatesAtTap;
      if (updated()) return resolve(performance.now() - window.tapAt);
      const observer = new MutationObserver(() => {
        if (!updated()) return;
        observer.disconnect();
        resolve(performance.now() - window.tapAt);
      });
      observer.observe(document.body, { attributes: true, attributeFilter: ["data-updates"] });
    });
  });
  const times = [];
  for (let i = 0; i < samples; ++i) {
    const at = await pagePoint(page, i % 2 === 0 ? FILE_MENU : BESIDE_MENU);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    times.push(await page.evaluate(() => window.untilUpdated().then((ms) => {
      window.tapAt = undefined;
      return ms;
    })));
    await page.mouse.up();
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  times.sort((a, b) => a - b);
  const pick = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`tap to updated frame, ${times.length} taps: median ${pick(0.5).toFixed(1)} ms, ` +
              `95th percentile ${pick(0.95).toFixed(1)} ms, longest ${times.at(-1).toFixed(1)} ms`);
} finally {
  await session.close();
}
