import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { pageDataCache } from "../bridge/pageDataCache";
import { ToastStack } from "../components/toasts";
import { BrowserExtensionsPage, EXTENSIONS_CACHE_KEY } from "../screens/extensions/BrowserExtensionsPage";
import {
  browserOptions,
  extensionStoreUrl,
  filterExtensions,
  groupExtensions,
  riskCounts,
  type BrowserExtension,
} from "../screens/extensions/extensionRules";
import { installFakeBridge } from "./fakeBridge";

const ext = (browser: string, profile: string, id: string, risk: string, more: Partial<BrowserExtension> = {}): BrowserExtension => ({
  browser,
  profile,
  id,
  name: `Name ${id}`,
  version: "1.0",
  description: `About ${id}`,
  permissions: [],
  hostPermissions: [],
  risk,
  manifestPath: `C:\\Users\\u\\${id}\\manifest.json`,
  ...more,
});

// The back-end's order: browsers in scan order, profiles as the disk lists them.
const LIST = [
  ext("Edge", "Default", "e1", "high"),
  ext("Chrome", "Profile 1", "c3", "low"),
  ext("Chrome", "Default", "c1", "medium"),
  ext("Chrome", "Default", "c2", "high", { description: "", permissions: ["tabs", "debugger"], hostPermissions: [] }),
  ext("Edge", "Default", "e2", "low"),
];

describe("extension rules", () => {
  it("groups by browser and profile in code-unit order, keeping the back-end's order inside", () => {
    expect(groupExtensions(LIST).map((g) => [g.title, g.items.map((e) => e.id)])).toEqual([
      ["Chrome - Default", ["c1", "c2"]],
      ["Chrome - Profile 1", ["c3"]],
      ["Edge - Default", ["e1", "e2"]],
    ]);
    // Upper case sorts before lower case: code units, not a locale's order.
    expect(browserOptions([ext("brave", "Default", "b", "low"), ...LIST, ext("Zen", "Default", "z", "low")])).toEqual([
      "Chrome",
      "Edge",
      "Zen",
      "brave",
    ]);
  });

  it("filters by browser and risk together while the hint counts cover the whole list", () => {
    expect(filterExtensions(LIST, "Edge", "high").map((e) => e.id)).toEqual(["e1"]);
    expect(filterExtensions(LIST, "all", "low").map((e) => e.id)).toEqual(["c3", "e2"]);
    expect(filterExtensions(LIST, "Chrome", "all").map((e) => e.id)).toEqual(["c3", "c1", "c2"]);
    expect(riskCounts(LIST)).toEqual({ high: 2, medium: 1, low: 2 });
  });

  it.each([
    ["a Chromium browser goes to the Chrome Web Store", "Edge", "abcdefghijklmnop", "https://chromewebstore.google.com/detail/abcdefghijklmnop"],
    ["Firefox in any case goes to Mozilla's store with a closing slash", "FireFox", "ublock", "https://addons.mozilla.org/firefox/addon/ublock/"],
    [
      "an id cannot leave the store's path or add a query",
      "Chrome",
      "../../evil?x=1#frag",
      "https://chromewebstore.google.com/detail/..%2F..%2Fevil%3Fx%3D1%23frag",
    ],
    ["spaces and other text are encoded", "Chrome", "a b&c", "https://chromewebstore.google.com/detail/a%20b%26c"],
  ])("store address: %s", (_rule, browser, id, url) => {
    expect(extensionStoreUrl(browser, id)).toBe(url);
    expect(new URL(url).pathname.split("/").filter(Boolean).length).toBe(browser.toLowerCase() === "firefox" ? 3 : 2);
  });
});

describe("BrowserExtensionsPage", () => {
  beforeEach(() => {
    pageDataCache.setData(EXTENSIONS_CACHE_KEY, null);
  });

  function mount(answers: Record<string, (args: Record<string, unknown>) => Promise<unknown>>) {
    const bridge = installFakeBridge((name, args) => (answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`)));
    render(
      <>
        <BrowserExtensionsPage />
        <ToastStack />
      </>,
    );
    const calls = (cmd: string) => (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a);
    return { calls };
  }
  const settle = () => act(async () => {});
  const sections = () => [...document.querySelectorAll(".section-title")].map((h) => h.textContent);
  const toasts = () => [...document.querySelectorAll(".toast")].map((t) => t.querySelector(".toast-body")!.textContent);
  const row = (id: string) => document.querySelector(`[data-ext-key$="|${id}"]`) as HTMLElement;
  const chooseOption = async (trigger: string, option: string) => {
    fireEvent.click(screen.getByTitle(trigger));
    fireEvent.click(screen.getByRole("option", { name: new RegExp(option) }));
    await settle();
  };

  it("shows the sections in order with counts, the id under a name without description, and narrows by both filters", async () => {
    mount({ list_browser_extensions: async () => LIST });
    await settle();
    expect(sections()).toEqual(["Chrome - Default", "Chrome - Profile 1", "Edge - Default"]);
    expect(document.querySelector(".page-badge")!.textContent).toBe("5 extensions");
    expect(row("c2").querySelector(".ext-row-desc")!.textContent).toBe("c2");
    expect(row("c1").querySelector(".ext-row-desc")!.textContent).toBe("About c1");
    expect([...row("c2").querySelectorAll(".pill")].map((p) => [p.textContent, p.className])).toEqual([
      ["v1.0", "pill pill-muted"],
      ["high", "pill pill-risky"],
    ]);

    fireEvent.click(screen.getByTitle("Filter by risk level"));
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([
      "All risk levels✓",
      "High risk2 extensions",
      "Medium risk1 extensions",
      "Low risk2 extensions",
    ]);
    fireEvent.click(screen.getByRole("option", { name: /High risk/ }));
    await chooseOption("Filter by browser", "Edge");
    expect(sections()).toEqual(["Edge - Default"]);
    expect(document.querySelectorAll(".ext-row")).toHaveLength(1);
    expect(row("e1")).not.toBeNull();
  });

  it("folds a row open to its permissions and copies or opens without folding it again", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { calls } = mount({
      list_browser_extensions: async () => [ext("Chrome", "Default", "id/with?query", "high", { permissions: ["tabs", "debugger"] })],
      "opener:open_url": async () => null,
    });
    await settle();
    const header = document.querySelector(".ext-row-header") as HTMLElement;
    expect(header.querySelector(".ext-row-chevron")!.textContent).toBe("▸");
    fireEvent.click(header);
    expect(header.querySelector(".ext-row-chevron")!.textContent).toBe("▾");
    expect([...document.querySelectorAll(".ext-detail-label")].map((l) => l.textContent)).toEqual([
      "Permissions (2)",
      "Host permissions (0)",
      "Extension ID",
    ]);
    expect([...document.querySelectorAll(".ext-perm")].map((c) => c.textContent)).toEqual(["tabs", "debugger", "id/with?query"]);
    expect(screen.getByText("none")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Copy ID" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Copy manifest path" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Open Store listing" }));
    await settle();
    expect(writeText.mock.calls).toEqual([["id/with?query"], ["C:\\Users\\u\\id/with?query\\manifest.json"]]);
    expect(calls("opener:open_url")).toEqual([{ url: "https://chromewebstore.google.com/detail/id%2Fwith%3Fquery" }]);
    expect(toasts()).toEqual(["Copied to clipboard", "Copied to clipboard"]);
    expect(document.querySelector(".ext-row-detail")).not.toBeNull();
  });

  it("says when the clipboard or the opener refuses", async () => {
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async () => Promise.reject(new Error("denied")) }, configurable: true });
    mount({
      list_browser_extensions: async () => [ext("Chrome", "Default", "x", "low")],
      "opener:open_url": async () => Promise.reject("url not allowed by the opener's scope: x"),
    });
    await settle();
    fireEvent.click(document.querySelector(".ext-row-header")!);
    fireEvent.click(screen.getByRole("button", { name: "Copy ID" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Open Store listing" }));
    await settle();
    expect(toasts()).toEqual(["Copy failed", "Failed to open: url not allowed by the opener's scope: x"]);
  });

  it("shows the empty state for an empty list and no badge", async () => {
    mount({ list_browser_extensions: async () => [] });
    await settle();
    expect(screen.getByText("No browser extensions found")).toBeTruthy();
    expect(screen.getByText("Install or sign into a Chromium browser to see this list.")).toBeTruthy();
    expect(document.querySelector(".page-badge")).toBeNull();
    expect(screen.getByRole("button", { name: "Rescan" })).toBeTruthy();
  });

  // Last: a failed load stands in the shared cache for 30 s.
  it("labels a first scan and a rescan, and toasts a failure once per new error while the old list stays", async () => {
    let release: (value: unknown) => void = () => {};
    let fail: (error: unknown) => void = () => {};
    let round = 0;
    mount({
      list_browser_extensions: () =>
        new Promise((resolve, reject) => {
          round += 1;
          if (round === 1) release = resolve;
          else fail = reject;
        }),
    });
    await settle();
    const rescan = () => document.querySelector(".page-actions button") as HTMLButtonElement;
    expect(rescan().textContent).toBe("Scanning…");
    expect(rescan().disabled).toBe(true);
    expect(screen.queryByText("No browser extensions found")).toBeNull();
    await act(async () => release([ext("Chrome", "Default", "a", "low")]));
    expect(rescan().textContent).toBe("Rescan");

    fireEvent.click(rescan());
    await settle();
    expect(rescan().textContent).toBe("Refreshing…");
    expect(rescan().disabled).toBe(false);
    await act(async () => fail("disk gone"));
    expect(toasts()).toEqual(["Failed: disk gone"]);
    expect(sections()).toEqual(["Chrome - Default"]);
    await settle();
    expect(toasts()).toEqual(["Failed: disk gone"]);
  });
});
