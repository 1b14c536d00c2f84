// Screenshots of the shell at the two window sizes in both themes, saved into
// build/screenshots and compared with the reviewed baselines in e2e/baselines.
//
// The comparison is loose on purpose: same size, and at most MAX_CHANGED of the pixels
// differing by more than PIXEL_TOLERANCE in a channel. On one machine the pictures
// come out identical; other Chromium or font versions move glyph edges (other font
// features or text rendering change 0.1 to 0.3 % of the pixels), while a layout change
// (one sidebar group folded, one label a little larger, the frame shifted by the title
// bar) changes 1 % or more, and a theme that did not apply nearly all of them.
// CORVANTIX_UPDATE_BASELINES=1 writes the new pictures as baselines instead (look at
// them before committing).
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { copyFile, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { openBrowser, screenshotPath, startHost } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 60_000 };

const BASELINES = path.join(path.dirname(fileURLToPath(import.meta.url)), "baselines");
const PIXEL_TOLERANCE = 24;
const MAX_CHANGED = 0.005;
const update = process.env.CORVANTIX_UPDATE_BASELINES === "1";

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

/** Size and share of clearly changed pixels between two PNGs, measured in Chromium. */
async function compare(page, actualPng, baselinePng) {
  return page.evaluate(
    async ([a, b, tolerance]) => {
      const load = (data) =>
        new Promise((resolve, reject) => {
          const img = new Image();
          img.onload = () => resolve(img);
          img.onerror = () => reject(new Error("unreadable PNG"));
          img.src = `data:image/png;base64,${data}`;
        });
      const pixels = (img) => {
        const canvas = document.createElement("canvas");
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const ctx = canvas.getContext("2d");
        ctx.drawImage(img, 0, 0);
        return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      };
      const [ia, ib] = await Promise.all([load(a), load(b)]);
      const size = (img) => `${img.naturalWidth}x${img.naturalHeight}`;
      if (size(ia) !== size(ib)) return { size: size(ia), baselineSize: size(ib), changed: 1 };
      const pa = pixels(ia);
      const pb = pixels(ib);
      let changed = 0;
      for (let i = 0; i < pa.length; i += 4) {
        for (let c = 0; c < 4; c++) {
          if (Math.abs(pa[i + c] - pb[i + c]) > tolerance) {
            changed++;
            break;
          }
        }
      }
      return { size: size(ia), baselineSize: size(ib), changed: changed / (pa.length / 4) };
    },
    [actualPng.toString("base64"), baselinePng.toString("base64"), PIXEL_TOLERANCE],
  );
}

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
      await page.goto(host.url);
      await page.locator(".corvantix-titlebar").waitFor();
      await page.locator(".main h1.page-title").waitFor();
      await page.evaluate(() => document.fonts.ready);
      await page.waitForFunction(
        () => !document.getAnimations().some((a) => a instanceof CSSTransition),
      );
      // The window is transparent where the rounded frame leaves its corners.
      const shot = await page.screenshot({ animations: "disabled", omitBackground: true });
      const saved = await screenshotPath(name);
      await writeFile(saved, shot);

      const baseline = path.join(BASELINES, name);
      if (update) {
        await mkdir(BASELINES, { recursive: true });
        await copyFile(saved, baseline);
      } else {
        assert.ok(
          existsSync(baseline),
          `no baseline ${baseline}: look at ${saved}, then run with CORVANTIX_UPDATE_BASELINES=1`,
        );
        const result = await compare(page, shot, await readFile(baseline));
        t.diagnostic(`${name}: ${(result.changed * 100).toFixed(3)} % of the pixels differ`);
        assert.equal(result.size, `${width}x${height}`);
        assert.equal(result.size, result.baselineSize, `${name}: the size changed`);
        assert.ok(
          result.changed <= MAX_CHANGED,
          `${name}: ${(result.changed * 100).toFixed(2)} % of the pixels differ from the ` +
            `baseline (at most ${MAX_CHANGED * 100} %); see ${saved}`,
        );
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}
