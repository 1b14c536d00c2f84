// The page in a real browser against the test host: it starts, its own start-up asks
// the back-end for the module list over the bridge and gets the catalogue back, and a
// back-end event reaches the page.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openBrowser, screenshotPath, skipFirstStartNotices, testHost } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

// Every bridge message of the page, both ways, as the browser saw them on the socket.
// `sent(match)` and `received(match)` resolve with the first message that matches,
// whether it came already or comes later.
function recordBridge(page) {
  const log = { sent: [], received: [] };
  const waiting = [];
  const note = (direction, frame) => {
    const message = JSON.parse(frame.payload);
    log[direction].push(message);
    for (const w of waiting.filter((w) => w.direction === direction && w.match(message))) {
      waiting.splice(waiting.indexOf(w), 1);
      w.resolve(message);
    }
  };
  page.on("websocket", (socket) => {
    if (!socket.url().endsWith("/__corvantix/socket")) return;
    socket.on("framesent", (frame) => note("sent", frame));
    socket.on("framereceived", (frame) => note("received", frame));
  });
  const find = (direction) => (match) =>
    new Promise((resolve) => {
      const found = log[direction].find(match);
      if (found) resolve(found);
      else waiting.push({ direction, match, resolve });
    });
  return { sent: find("sent"), received: find("received") };
}

test("the page starts, loads the module list and receives an event", GUARD, async () => {
  const { page, errors } = browser;
  const host = testHost();
  const bridge = recordBridge(page);
  await skipFirstStartNotices(page);
  const response = await page.goto(host.url);
  assert.equal(response.status(), 200);
  // The token was swapped for the cookie and left the address.
  assert.equal(page.url(), `${host.origin}/`);
  assert.equal(await page.title(), "Corvantix");
  await page.locator("#root > *").first().waitFor();

  // The page's own start-up call, and its answer under the same id.
  const call = await bridge.sent((m) => m.cmd === "list_modules");
  assert.deepEqual(call.args, {});
  const reply = await bridge.received((m) => m.id === call.id);
  assert.ok(Array.isArray(reply.ok), JSON.stringify(reply));
  const catalogue = await page.evaluate(() => window.__CORVANTIX__.invoke("list_modules", {}));
  assert.ok(catalogue.length > 0, "the catalogue lists modules");
  assert.deepEqual(
    reply.ok.map((m) => m.name),
    catalogue.map((m) => m.name),
  );

  // An event the back-end pushes reaches a listener of the page, in order before the
  // reply of the call that pushed it.
  const progress = { moduleId: "system-junk", phase: "scanning", items: 3, bytes: 4096 };
  const heard = await page.evaluate(async (payload) => {
    const bridge = window.__CORVANTIX__;
    const order = [];
    const stop = bridge.listen("scan://progress", (event) => order.push(event));
    const answer = await bridge.invoke("__test_emit", { event: "scan://progress", payload });
    order.push({ reply: answer });
    stop();
    return order;
  }, progress);
  assert.deepEqual(heard, [{ event: "scan://progress", payload: progress }, { reply: null }]);

  await page.screenshot({ path: await screenshotPath("start-page.png"), fullPage: true });
  assert.deepEqual(errors, []);
});
