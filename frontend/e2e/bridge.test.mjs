// The page's bridge object over the test host's WebSocket, and the webkit form of the
// same script against a stand-in message handler, both in Chromium.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { bridgeScript, openBrowser, testHost } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

// A page of its own origin, answered by Playwright itself: no host, no network.
async function blankPage(page, title) {
  const url = "http://bridge-script.test/";
  await page.route(url, (route) =>
    route.fulfill({ contentType: "text/html", body: `<!doctype html><title>${title}</title>` }),
  );
  await page.goto(url);
}

// Runs `body(bridge)` in the page and answers what it resolves with.
function inPage(page, body, arg) {
  return page.evaluate(
    ([source, value]) => new Function("bridge", "arg", `return (${source})(bridge, arg);`)(
      window.__CORVANTIX__,
      value,
    ),
    [body.toString(), arg],
  );
}

test("calls resolve with results and reject with the back-end's text", GUARD, async () => {
  const { page } = browser;
  await page.goto(testHost().url);
  const outcomes = await inPage(page, async (bridge) => {
    const settle = (p) =>
      p.then(
        (ok) => ({ ok }),
        (err) => ({ err }),
      );
    return Promise.all([
      settle(bridge.invoke("is_elevated", {})),
      settle(bridge.invoke("is_elevated")),
      settle(bridge.invoke("no_such_command", {})),
      settle(bridge.invoke("List_modules", {})),
      settle(bridge.invoke("__test_emit", {})),
      settle(bridge.invoke("__test_emit", { event: 7 })),
    ]);
  });
  assert.deepEqual(outcomes.slice(2), [
    { err: "Command no_such_command not found" },
    { err: "Command List_modules not found" },
    {
      err: "invalid args `event` for command `__test_emit`: command __test_emit missing required key event",
    },
    { err: outcomes[5].err },
  ]);
  assert.equal(typeof outcomes[0].ok, "boolean");
  assert.deepEqual(outcomes[1], outcomes[0]);
  assert.match(outcomes[5].err, /^invalid args `event` for command `__test_emit`: invalid type/);
});

test("events reach only the listeners of their name, until each stops", GUARD, async () => {
  const { page } = browser;
  await page.goto(testHost().url);
  const seen = await inPage(page, async (bridge) => {
    const got = [];
    const stopA = bridge.listen("test://a", (e) => got.push(["a1", e]));
    bridge.listen("test://a", (e) => got.push(["a2", e.payload]));
    bridge.listen("test://b", (e) => got.push(["b", e.payload]));
    // The same handler twice is two registrations; stopping one leaves the other.
    const twice = (e) => got.push(["twice", e.payload]);
    const stopTwice = bridge.listen("test://c", twice);
    bridge.listen("test://c", twice);
    await bridge.invoke("__test_emit", { event: "test://a", payload: { n: 1 } });
    stopA();
    stopA();
    stopTwice();
    await bridge.invoke("__test_emit", { event: "test://a", payload: 2 });
    await bridge.invoke("__test_emit", { event: "test://c", payload: 3 });
    await bridge.invoke("__test_emit", { event: "test://none", payload: 4 });
    return got;
  });
  assert.deepEqual(seen, [
    ["a1", { event: "test://a", payload: { n: 1 } }],
    ["a2", { n: 1 }],
    ["a2", 2],
    ["twice", 3],
  ]);
});

test("the webkit form posts requests and takes what the shell hands back", GUARD, async () => {
  const { context } = browser;
  const script = await bridgeScript("webkit");
  const page = await context.newPage();
  try {
    // A stand-in for the window's script message handler: it answers from a table,
    // one task later, through the receive function as the shell does.
    await page.addInitScript(() => {
      window.posted = [];
      window.webkit = {
        messageHandlers: {
          corvantix: {
            postMessage(text) {
              window.posted.push(text);
              const request = JSON.parse(text);
              const answers = {
                double: () => ({ id: request.id, ok: request.args.n * 2 }),
                fail: () => ({ id: request.id, err: "it failed" }),
                emit: () => ({ event: "test://e", payload: request.args }),
              };
              const answer = answers[request.cmd]();
              setTimeout(() => {
                // Text, as the window delivers it, and objects both arrive.
                window.__CORVANTIX_RECEIVE__(JSON.stringify(answer));
                if (request.cmd === "emit") {
                  window.__CORVANTIX_RECEIVE__({ id: request.id, ok: null });
                }
              });
            },
          },
        },
      };
    });
    await page.addInitScript({ content: script });
    await blankPage(page, "webkit");
    const result = await inPage(page, async (bridge) => {
      const events = [];
      bridge.listen("test://e", (e) => events.push(e));
      const doubled = await bridge.invoke("double", { n: 21 });
      const failed = await bridge.invoke("fail").catch((err) => ({ rejected: err }));
      const emitted = await bridge.invoke("emit", { x: [1] });
      return { doubled, failed, emitted, events, posted: window.posted };
    });
    assert.equal(result.doubled, 42);
    assert.deepEqual(result.failed, { rejected: "it failed" });
    assert.equal(result.emitted, null);
    assert.deepEqual(result.events, [{ event: "test://e", payload: { x: [1] } }]);
    assert.deepEqual(
      result.posted.map((t) => JSON.parse(t)),
      [
        { id: 1, cmd: "double", args: { n: 21 } },
        { id: 2, cmd: "fail", args: {} },
        { id: 3, cmd: "emit", args: { x: [1] } },
      ],
    );
  } finally {
    await page.close();
  }
});

test("without the shell's message handler every call is refused", GUARD, async () => {
  const { context } = browser;
  const script = await bridgeScript("webkit");
  const page = await context.newPage();
  try {
    await page.addInitScript({ content: script });
    await blankPage(page, "no shell");
    const outcome = await inPage(page, (bridge) =>
      bridge.invoke("is_elevated", {}).then(
        () => "resolved",
        (err) => err,
      ),
    );
    assert.equal(outcome, "back-end not connected");
  } finally {
    await page.close();
  }
});
