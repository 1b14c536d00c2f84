// Every glass surface of the built page keeps its backdrop blur: dialogs, toasts and the
// other overlays fill with a nearly transparent card colour in the dark theme and are
// readable only through the blur, so a rule that lost it in the built style sheet shows
// the page through the dialog's text. Each family is opened on the page itself and its
// computed style read where Chromium, the window's engine, applies it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openBrowser, recordToasts, startHost, wrapBridge } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 150_000 };

let host;
let browser;
before(async () => {
  host = await startHost();
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

/** The computed backdrop filter of the first element matching `selector`, once it is shown. */
async function blurOf(page, selector) {
  await page.locator(selector).first().waitFor();
  return page.locator(selector).first().evaluate((el) => getComputedStyle(el).backdropFilter);
}

test("every overlay family and glass surface blurs what lies behind it", GUARD, async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  // A first start (the tour shows) with the page's own title bar.
  await page.addInitScript(() => {
    localStorage.clear();
    localStorage.setItem("corvantix:prefs", JSON.stringify({ hideNativeTitleBar: true }));
  });
  await wrapBridge(page);
  await recordToasts(page);
  await page.goto(host.url);
  await page.locator(".smart-hero").waitFor();

  const seen = {};
  const look = async (selector) => (seen[selector] = await blurOf(page, selector));

  await look(".corvantix-titlebar");
  await look(".sidebar");
  await look(".smart-hero");
  const tour = page.getByRole("dialog", { name: "Welcome tour" });
  await look(".tour-backdrop");
  await tour.getByRole("button", { name: "Skip tour" }).click();
  await tour.waitFor({ state: "detached" });

  await page.keyboard.press("Control+k");
  await look(".cp-backdrop");
  await page.keyboard.press("Escape");
  await page.locator(".cp-backdrop").waitFor({ state: "detached" });

  await page.keyboard.press("?");
  await look(".cheatsheet-backdrop");
  await page.keyboard.press("?");
  await page.locator(".cheatsheet-backdrop").waitFor({ state: "detached" });

  await page.getByRole("button", { name: "Activity", exact: true }).click();
  await look(".activity-backdrop");
  await page.keyboard.press("Escape");
  await page.locator(".activity-backdrop").waitFor({ state: "detached" });

  // "Apply all" offers a restore point (the confirmation dialog), whose making shows
  // the progress card for as long as the back-end has not answered, then a toast.
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Tweaks" }) }).click();
  await page.evaluate(() => window.__holdCommands.add("create_restore_point"));
  await page.getByRole("button", { name: "Apply all" }).click();
  await look(".confirm-backdrop");
  await look(".confirm-modal");
  await page.getByRole("alertdialog").getByRole("button", { name: "Create" }).click();
  await look(".rp-progress-card");
  await page.waitForFunction(() => window.__held.length === 1);
  await page.evaluate(() => window.__held.splice(0).forEach((h) => h.release()));
  await look(".toast");

  assert.deepEqual(seen, {
    ".corvantix-titlebar": "blur(20px)",
    ".sidebar": "blur(14px) saturate(1.4)",
    ".smart-hero": "blur(24px)",
    ".tour-backdrop": "blur(10px)",
    ".cp-backdrop": "blur(8px)",
    ".cheatsheet-backdrop": "blur(8px)",
    ".activity-backdrop": "blur(6px)",
    ".confirm-backdrop": "blur(6px)",
    ".confirm-modal": "blur(24px)",
    ".rp-progress-card": "blur(24px)",
    ".toast": "blur(24px)",
  });
  assert.deepEqual(errors, []);
  await page.close();
});
