// Screenshots of the shell at the two window sizes in both themes, saved into
// build/screenshots and compared with the reviewed baselines in e2e/baselines (the
// comparison and CORVANTIX_UPDATE_BASELINES are the harness's `matchBaseline`).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { matchBaseline, openBrowser, pngSize, skipFirstStartNotices, startHost, wrapBridge } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };

let host;
let browser;
before(async () => {
  host = await startHost();
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const SIZES = [
  [1280, 920],
  [1024, 760],
];

for (const [width, height] of SIZES) {
  for (const theme of ["dark", "light"]) {
    const name = `shell-${width}x${height}-${theme}.png`;
    test(`the shell at ${width} x ${height} in the ${theme} theme`, GUARD, async (t) => {
      const page = await browser.context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      page.on("console", (message) => {
        if (message.type() === "error") errors.push(message.text());
      });
      await page.setViewportSize({ width, height });
      // The page's own title bar, as with the window's frame switched off.
      await page.addInitScript((stored) => {
        localStorage.clear();
        localStorage.setItem(
          "corvantix:prefs",
          JSON.stringify({ theme: stored, hideNativeTitleBar: true }),
        );
      }, theme);
      await skipFirstStartNotices(page);
      // The free-space meter shows a fixed drive, not the host's disk.
      await wrapBridge(page);
      await page.goto(host.url);
      await page.locator(".corvantix-titlebar").waitFor();
      await page.locator(".main h1.page-title").waitFor();
      // The start screen's trend and free-space meter have answered.
      await page.waitForFunction(
        () => !document.querySelector(".scan-history-sparkline-skeleton, .free-space-placeholder"),
      );
      await page.evaluate(() => document.fonts.ready);
      await page.waitForFunction(
        () => !document.getAnimations().some((a) => a instanceof CSSTransition),
      );
      // The window is transparent where the rounded frame leaves its corners.
      const shot = await page.screenshot({ animations: "disabled", omitBackground: true });
      assert.equal(pngSize(shot), `${width}x${height}`);
      await matchBaseline(t, page, shot, name);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}
