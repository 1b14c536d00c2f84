// The page in a real browser against the test host: it starts, its start page calls
// the back-end and shows the answer, and a back-end event reaches the screen.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openBrowser, screenshotPath, testHost } from "./harness.mjs";

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

test("the start page lists the modules the back-end answers and shows an event", async () => {
  const { page, errors } = browser;
  const host = testHost();
  const response = await page.goto(host.url);
  assert.equal(response.status(), 200);
  // The token was swapped for the cookie and left the address.
  assert.equal(page.url(), `${host.origin}/`);

  const items = page.locator("ul.start-modules > li");
  await items.first().waitFor();
  const shown = await items.allTextContents();
  const listed = await page.evaluate(() => window.__CORVANTIX__.invoke("list_modules", {}));
  assert.ok(listed.length > 0, "the catalogue lists modules");
  assert.deepEqual(
    shown,
    listed.map((m) => m.name),
  );

  const progress = {
    moduleId: "system-junk",
    moduleName: "System Junk",
    phase: "scanning",
    items: 3,
    bytes: 4096,
    durationMs: 12,
  };
  const reply = await page.evaluate(
    (payload) =>
      window.__CORVANTIX__.invoke("__test_emit", { event: "scan://progress", payload }),
    progress,
  );
  assert.equal(reply, null);
  const panel = page.getByTestId("scan-progress");
  await panel.waitFor();
  assert.deepEqual(JSON.parse(await panel.textContent()), progress);

  await page.screenshot({ path: await screenshotPath("start-page.png"), fullPage: true });
  assert.deepEqual(errors, []);
});
