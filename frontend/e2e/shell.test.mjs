// The application shell in Chromium against a back-end of its own (a test host on a
// fresh stand-in root): its start-up steps in order, the two settings it pushes, the
// inbox entries that scheduled runs leave, and the page every sidebar entry opens.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openBrowser, runHeadless, skipFirstStartNotices, startHost } from "./harness.mjs";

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

/**
 * Opens the page with `prefs` stored, as the Settings screen leaves them. Every
 * command the page invokes is noted with the appearance the document had at that
 * moment, in `window.__calls`: a spy on the bridge object the host's script defines.
 */
async function openShell(prefs) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await page.addInitScript((stored) => {
    if (stored === null) localStorage.clear();
    else localStorage.setItem("corvantix:prefs", JSON.stringify(stored));
    const calls = (window.__calls = []);
    const define = Object.defineProperty;
    Object.defineProperty = function (target, name, descriptor) {
      if (target === window && name === "__CORVANTIX__") {
        Object.defineProperty = define;
        const real = descriptor.value;
        const root = document.documentElement;
        const spy = {
          invoke(cmd, args) {
            calls.push({
              cmd,
              args,
              theme: root.getAttribute("data-theme"),
              accent: root.getAttribute("data-accent"),
              accentColour: root.style.getPropertyValue("--accent"),
              mica: root.getAttribute("data-mica"),
              iconStyle: document.body?.getAttribute("data-icon-style") ?? null,
              titlebar: document.body?.getAttribute("data-titlebar") ?? null,
            });
            return real.invoke(cmd, args);
          },
          listen: (event, handler) => real.listen(event, handler),
        };
        descriptor = { ...descriptor, value: Object.freeze(spy) };
      }
      return define.call(Object, target, name, descriptor);
    };
  }, prefs);
  await skipFirstStartNotices(page);
  await page.goto(host.url);
  await page.locator(".sidebar").waitFor();
  return { page, errors };
}

const calls = (page) => page.evaluate(() => window.__calls);
const invoke = (page, cmd, args = {}) =>
  page.evaluate(([c, a]) => window.__CORVANTIX__.invoke(c, a), [cmd, args]);
const feed = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("corvantix:pipeline-activity") ?? "[]"));

const missingTitle = "Corvantix — pipeline missing";
const missingBody = (id) =>
  `Scheduled pipeline '${id}' no longer exists. Open Corvantix to remove the stale schedule.`;

test("the shell starts in order, pushes its settings and shows inbox entries", GUARD, async () => {
  // A scheduled run before the window opens, whose pipeline is gone.
  const earlier = await runHeadless(host.winroot, "nightly-cleanup");
  assert.equal(earlier.code, 64, earlier.stderr);

  const ignore = ["C:\\Users\\me\\Keep", "D:\\Projects"];
  const { page, errors } = await openShell({
    theme: "light",
    accent: "amber",
    iconStyle: "mono",
    allowPowerShellModules: false,
    globalIgnorePaths: ignore,
  });

  // The first poll comes 2 s after start; its entry becomes an error toast...
  const toasts = page.locator(".toast-stack .toast");
  const first = toasts.filter({ hasText: "nightly-cleanup" });
  await first.waitFor({ timeout: 20_000 });
  assert.equal(await first.getAttribute("class"), "toast toast-error");
  assert.equal(
    await first.locator(".toast-body").textContent(),
    `${missingTitle} · ${missingBody("nightly-cleanup")}`,
  );
  // ...and an activity feed entry keyed by its time stamp and pipeline id.
  const [recorded] = await feed(page);
  assert.match(recorded.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3,9})?Z$/);
  assert.deepEqual(recorded, {
    id: `${recorded.timestamp}:nightly-cleanup`,
    pipelineId: "nightly-cleanup",
    pipelineName: "nightly-cleanup",
    timestamp: recorded.timestamp,
    title: missingTitle,
    body: missingBody("nightly-cleanup"),
    kind: "pipeline-missing",
  });

  // Start-up order: the catalogue before anything is applied, the appearance before
  // the two pushes, the pipelines list after them, the inbox poll last.
  const seen = await calls(page);
  const order = seen.map((c) => c.cmd);
  const startup = [
    "list_modules",
    "set_powershell_allowed",
    "set_global_ignore_paths",
    "list_pipelines",
    "consume_notification_inbox",
  ];
  assert.deepEqual(
    order.filter((cmd) => startup.includes(cmd)).slice(0, startup.length),
    startup,
    order.join(", "),
  );
  const at = (cmd) => seen.find((c) => c.cmd === cmd);
  assert.equal(at("list_modules").theme, null);
  const applied = {
    theme: "light",
    accent: "amber",
    accentColour: "#f1a93b",
    mica: "off",
    iconStyle: "mono",
    titlebar: "native",
  };
  for (const cmd of ["set_powershell_allowed", "set_global_ignore_paths"]) {
    const { cmd: _name, args: _args, ...appearance } = at(cmd);
    assert.deepEqual(appearance, applied, cmd);
  }
  assert.deepEqual(at("set_powershell_allowed").args, { allowed: false });
  assert.deepEqual(at("set_global_ignore_paths").args, { paths: ignore });
  // The back-end holds what was pushed (the folders in its lower-case stored form).
  assert.equal(await invoke(page, "get_powershell_allowed"), false);
  assert.deepEqual(await invoke(page, "get_global_ignore_paths"), [
    "c:\\users\\me\\keep",
    "d:\\projects",
  ]);

  // A run while the window is open reaches it with a later poll of the chain.
  const meanwhile = await runHeadless(host.winroot, "weekly-deep");
  assert.equal(meanwhile.code, 64, meanwhile.stderr);
  const second = toasts.filter({ hasText: "weekly-deep" });
  await second.waitFor({ timeout: 30_000 });
  assert.equal(await second.getAttribute("class"), "toast toast-error");
  const entries = await feed(page);
  assert.deepEqual(
    entries.map((e) => [e.pipelineId, e.kind, e.body]),
    [
      ["weekly-deep", "pipeline-missing", missingBody("weekly-deep")],
      ["nightly-cleanup", "pipeline-missing", missingBody("nightly-cleanup")],
    ],
  );
  // Each entry was handed out once: the inbox is empty now.
  assert.deepEqual(await invoke(page, "consume_notification_inbox"), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test("with nothing stored the back-end gets the defaults", GUARD, async () => {
  const { page, errors } = await openShell(null);
  // The previous test left other values in the back-end.
  await page.waitForFunction(() =>
    window.__calls.some((c) => c.cmd === "set_global_ignore_paths"),
  );
  assert.equal(await invoke(page, "get_powershell_allowed"), true);
  assert.deepEqual(await invoke(page, "get_global_ignore_paths"), []);
  const root = await page.evaluate(() => ({
    theme: document.documentElement.getAttribute("data-theme"),
    accent: document.documentElement.getAttribute("data-accent"),
    colour: document.documentElement.style.getPropertyValue("--accent"),
  }));
  assert.deepEqual(root, { theme: "dark", accent: "violet", colour: "#7c5cff" });
  // Smart Scan is the first page.
  assert.equal(await page.locator(".main h1.page-title").textContent(), "✨Smart Scan");
  assert.deepEqual(errors, []);
  await page.close();
});

// Sidebar entries in display order, with the heading of the page each opens.
const SIDEBAR = [
  ["Health", "💚Health"],
  ["Smart Scan", "✨Smart Scan"],
  ["Junk", "🧹Junk"],
  ["Deep Clean", "🧼Deep Clean"],
  ["Disk Space", "🗄️Disk Space"],
  ["Uninstall", "🗑️Uninstall"],
  ["Startup", "🚀Startup"],
  ["App Updater", "📦App Updater"],
  ["Privacy", "🛡️Privacy"],
  ["Browser Extensions", "🧩Browser Extensions"],
  ["Forensics", "🔬Forensics"],
  ["Network", "🌐Network"],
  ["Performance", "⚡Performance"],
  ["Drivers", "🧩Drivers"],
  ["Bluetooth", "📡Bluetooth Devices"],
  ["Maintenance", "🛠️Maintenance"],
  ["Tweaks", "⚙️Tweaks"],
  ["Containers & VMs", "🗜️Containers & VMs"],
  ["Custom Scans", "🛠️Custom Scans"],
  ["Pipelines", "🧪Pipelines"],
  ["Settings", "⚙️Settings"],
  ["Audit Log", "📜Audit Log"],
  ["Recovery", "♻️Recovery Center"],
];

test("every sidebar entry opens its page", GUARD, async () => {
  const { page, errors } = await openShell(null);
  const items = page.locator(".sidebar-nav .nav-item");
  assert.deepEqual(
    await items.locator(".nav-label").allTextContents(),
    SIDEBAR.map(([label]) => label),
  );
  const heading = page.locator(".main h1.page-title");
  for (const [label, title] of SIDEBAR) {
    const item = items.filter({ has: page.locator(".nav-label", { hasText: label }) }).first();
    await item.click();
    // The heading without its badge: a count read from the live machine may change.
    await page.waitForFunction((t) => {
      const h = document.querySelector(".main h1.page-title");
      const badge = h?.querySelector(".page-badge")?.textContent ?? "";
      return h?.textContent.slice(0, h.textContent.length - badge.length) === t;
    }, title);
    assert.equal(await heading.count(), 1, label);
    // Exactly the clicked entry is marked.
    assert.deepEqual(
      await page.locator(".nav-item.active .nav-label").allTextContents(),
      [label],
      label,
    );
    assert.equal(await item.getAttribute("aria-current"), "page", label);
  }

  // The two footer buttons.
  for (const [name, title] of [
    // No local model server runs beside the test host.
    ["AI Insights", "AI Insightsoffline"],
    ["Settings", "⚙️Settings"],
  ]) {
    await page.locator(".sidebar-footer").getByRole("button", { name }).click();
    await page.waitForFunction(
      (t) => document.querySelector(".main h1.page-title")?.textContent === t,
      title,
    );
  }
  assert.deepEqual(errors, []);
  await page.close();
});
