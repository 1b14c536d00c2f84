import { describe, expect, it, vi } from "vitest";
import {
  applyStoredAppearance,
  applyTitleBarStyle,
  defaultPreferences,
  loadPreferences,
  PREFS_EVENT,
  pushBackendSettings,
  savePreferences,
} from "../state/preferences";
import { installFakeBridge } from "./fakeBridge";

const KEY = "corvantix:prefs";

function lightSystem(light: boolean) {
  window.matchMedia = vi.fn((query: string) => ({
    matches: light && query === "(prefers-color-scheme: light)",
  })) as unknown as typeof window.matchMedia;
}

describe("loadPreferences", () => {
  it.each([
    ["nothing stored", null],
    ["a text that is not JSON", "{theme: light"],
    ["a JSON list", "[1,2]"],
    ["JSON null", "null"],
  ])("gives the defaults for %s", (_, stored) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(loadPreferences()).toEqual(defaultPreferences);
  });

  it("merges a stored record over the defaults, in the defaults' order, keeping unknown keys", () => {
    localStorage.setItem(KEY, JSON.stringify({ extra: 7, accent: "blue", theme: 5 }));
    const prefs = loadPreferences();
    expect(Object.keys(prefs)).toEqual([...Object.keys(defaultPreferences), "extra"]);
    expect(Object.keys(prefs)).toHaveLength(18);
    // Stored values win whatever their type; nothing is validated here.
    expect(prefs).toMatchObject({ accent: "blue", theme: 5, extra: 7, iconStyle: "color" });
  });

  it("does not hand out the defaults' own ignore list", () => {
    loadPreferences().globalIgnorePaths.push("C:\\Keep");
    expect(loadPreferences().globalIgnorePaths).toEqual([]);
  });
});

describe("applyStoredAppearance", () => {
  it.each([
    [{}, false, "dark", "violet", "#7c5cff"],
    [{ theme: "auto" }, true, "light", "violet", "#7c5cff"],
    [{ theme: "auto" }, false, "dark", "violet", "#7c5cff"],
    [{ theme: "light", accent: "amber" }, false, "light", "amber", "#f1a93b"],
    [{ accent: "teal" }, false, "dark", "teal", "#7c5cff"],
  ])("applies %j (system light: %s) as theme %s, accent %s %s", (stored, light, theme, accent, hex) => {
    lightSystem(light);
    localStorage.setItem(KEY, JSON.stringify(stored));
    applyStoredAppearance();
    const root = document.documentElement;
    expect(root.getAttribute("data-theme")).toBe(theme);
    expect(root.getAttribute("data-accent")).toBe(accent);
    expect(root.style.getPropertyValue("--accent")).toBe(hex);
  });

  it("reads the system scheme only when asked again", () => {
    localStorage.setItem(KEY, JSON.stringify({ theme: "auto" }));
    lightSystem(true);
    applyStoredAppearance();
    lightSystem(false);
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    applyStoredAppearance();
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });
});

describe("applyTitleBarStyle", () => {
  it.each([
    [true, "hidden", false],
    [false, "native", true],
  ])("hide %s marks the body %s and asks for decorations %s", async (hide, mark, decorations) => {
    const bridge = installFakeBridge();
    applyTitleBarStyle(hide);
    expect(document.body.getAttribute("data-titlebar")).toBe(mark);
    expect(bridge.transport.invoke).toHaveBeenCalledWith("window:set_decorations", { decorations });
  });

  it("only warns when the window refuses", async () => {
    installFakeBridge(() => Promise.reject("not allowed"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    applyTitleBarStyle(true);
    await Promise.resolve();
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith("applyTitleBarStyle: setDecorations failed", "not allowed");
    expect(document.body.getAttribute("data-titlebar")).toBe("hidden");
    warn.mockRestore();
  });
});

describe("back-end settings", () => {
  it("pushes PowerShell allowed and no excluded folders when nothing is stored", () => {
    const bridge = installFakeBridge();
    pushBackendSettings(loadPreferences());
    expect(bridge.transport.invoke.mock.calls).toEqual([
      ["set_powershell_allowed", { allowed: true }],
      ["set_global_ignore_paths", { paths: [] }],
    ]);
  });

  it("sends an empty list for a stored ignore list that is no list, and ignores failures", async () => {
    const bridge = installFakeBridge(() => Promise.reject("busy"));
    localStorage.setItem(KEY, JSON.stringify({ allowPowerShellModules: false, globalIgnorePaths: "C:\\" }));
    pushBackendSettings(loadPreferences());
    await Promise.resolve();
    expect(bridge.transport.invoke.mock.calls).toEqual([
      ["set_powershell_allowed", { allowed: false }],
      ["set_global_ignore_paths", { paths: [] }],
    ]);
  });
});

describe("savePreferences", () => {
  it("stores, applies, pushes and then announces the change", () => {
    const steps: string[] = [];
    const bridge = installFakeBridge((name) => {
      steps.push(name);
      return Promise.resolve(null);
    });
    const onPrefs = () => steps.push(`event stored=${localStorage.getItem(KEY) !== null}`);
    window.addEventListener(PREFS_EVENT, onPrefs);
    const prefs = { ...loadPreferences(), accent: "rose" as const, iconStyle: "mono" as const, globalIgnorePaths: ["D:\\Games"] };
    savePreferences(prefs);
    window.removeEventListener(PREFS_EVENT, onPrefs);

    expect(steps).toEqual([
      "window:set_decorations",
      "set_powershell_allowed",
      "set_global_ignore_paths",
      "event stored=true",
    ]);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(prefs);
    expect(document.documentElement.style.getPropertyValue("--accent")).toBe("#ff5c8a");
    expect(document.body.getAttribute("data-icon-style")).toBe("mono");
    expect(bridge.transport.invoke).toHaveBeenCalledWith("set_global_ignore_paths", { paths: ["D:\\Games"] });
  });
});
