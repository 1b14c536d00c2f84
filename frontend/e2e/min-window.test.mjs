// The window's minimum size, 1024 x 760, in both themes: no page (no tab of a screen with
// tabs) reaches past the right edge of the content column, so none scrolls sideways.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openBrowser, skipFirstStartNotices, spyOnBridge, startHost } from "./harness.mjs";
import { walkPages } from "./pageWalk.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 600_000 };

let host;
let browser;
before(async () => {
  host = await startHost();
  browser = await openBrowser({ viewport: { width: 1024, height: 760 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

for (const theme of ["dark", "light"]) {
  test(`no page scrolls sideways at 1024 x 760 in the ${theme} theme`, GUARD, async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await spyOnBridge(page);
    await skipFirstStartNotices(page);
    await page.addInitScript((t) => localStorage.setItem("corvantix:prefs", JSON.stringify({ theme: t })), theme);
    await page.goto(host.url);
    await page.locator(".sidebar").waitFor();

    const wide = [];
    let pages = 0;
    await walkPages(page, async (name) => {
      pages++;
      const past = await page.evaluate(() => {
        const main = document.querySelector(".main");
        const root = document.documentElement;
        return Math.max(main.scrollWidth - main.clientWidth, root.scrollWidth - root.clientWidth);
      });
      if (past > 0) wide.push(`${name}: ${past} px`);
    });
    assert.ok(pages >= 50, `only ${pages} pages walked`);
    assert.deepEqual(wide, []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
