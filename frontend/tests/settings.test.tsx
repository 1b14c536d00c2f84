import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi, type Mock } from "vitest";
import type { Manifest, UpdateCheckResult } from "../bridge/types";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { SettingsPage } from "../screens/settings/SettingsPage";
import type { ScreenProps } from "../shell/screens";
import { installFakeBridge } from "./fakeBridge";
import { deferred } from "./scanFixtures";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const mod = (id: string, engine: string, builtin = true): Manifest => ({
  id,
  name: id,
  engine,
  builtin,
  safety: "safe",
  icon: "🧪",
  category: "",
  description: "",
});

/** The page over a fake back-end; commands not answered here are "not found", as unbuilt ones are. */
function show(answers: Record<string, Answer> = {}, props: Partial<ScreenProps> = {}) {
  const bridge = installFakeBridge((name, args) => {
    if (answers[name]) return answers[name]!(args);
    if (name.startsWith("set_")) return Promise.resolve(null);
    if (name === "audit_log_size") return Promise.resolve(0);
    return Promise.reject(`Command ${name} not found`);
  });
  const reloadModuleList = vi.fn(async () => true);
  render(
    <>
      <SettingsPage
        page="settings"
        tab={null}
        modules={[]}
        modulesLoaded
        setPage={vi.fn()}
        reloadModuleList={reloadModuleList}
        {...props}
      />
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  const stored = () => JSON.parse(localStorage.getItem("corvantix:prefs") ?? "null");
  return { bridge, calls, stored, reloadModuleList };
}

const settle = () => act(async () => {});

describe("SettingsPage", () => {
  it("rewrites the stored record in full on opening and pushes both back-end settings", async () => {
    localStorage.setItem("corvantix:prefs", JSON.stringify({ accent: "blue", extra: 1 }));
    const { calls, stored } = show();
    await settle();
    const record = stored();
    expect(Object.keys(record)).toHaveLength(18);
    expect(record).toMatchObject({ accent: "blue", theme: "dark", extra: 1 });
    expect(calls("set_powershell_allowed")).toEqual([{ allowed: true }]);
    expect(calls("set_global_ignore_paths")).toEqual([{ paths: [] }]);
  });

  it.each([
    ["12", 12],
    ["20000", 20000],
    ["-5", 0],
    ["abc", 0],
    ["", 0],
  ])("stores the minimum size typed as %j as %d", async (typed, value) => {
    const { stored } = show();
    await settle();
    fireEvent.change(screen.getByLabelText("Default minimum file size"), { target: { value: typed } });
    expect(stored().defaultMinSizeMB).toBe(value);
  });

  it("changes one key per click: accent, theme, icon style and a switch", async () => {
    const { stored } = show();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: /Rose/ }));
    fireEvent.click(screen.getByRole("button", { name: "☀️ Light" }));
    fireEvent.click(screen.getByRole("button", { name: "◐ Monochrome" }));
    fireEvent.click(screen.getByRole("switch", { name: "Confirm before cleaning" }));
    expect(stored()).toMatchObject({ accent: "rose", theme: "light", iconStyle: "mono", confirmBeforeClean: false });
    expect(document.documentElement.getAttribute("data-accent")).toBe("rose");
    expect(document.body.getAttribute("data-icon-style")).toBe("mono");
    expect(screen.getByRole("switch", { name: "Confirm before cleaning" }).getAttribute("aria-checked")).toBe("false");
  });

  describe("excluded folders", () => {
    const input = () => screen.getByPlaceholderText("C:\\Path\\To\\Skip") as HTMLInputElement;
    const add = (text: string, how: "enter" | "click") => {
      fireEvent.change(input(), { target: { value: text } });
      if (how === "enter") fireEvent.keyDown(input(), { key: "Enter" });
      else fireEvent.click(screen.getByRole("button", { name: "Add" }));
    };

    it.each([
      ["a different letter case is refused", "c:\\games", "click", ["C:\\Games"], true],
      ["a trailing backslash is another text", "C:\\Games\\", "enter", ["C:\\Games", "C:\\Games\\"], false],
      ["surrounding blanks are trimmed", "  D:\\Archive  ", "enter", ["C:\\Games", "D:\\Archive"], false],
      ["only blanks add nothing", "   ", "enter", ["C:\\Games"], false],
    ] as const)("%s", async (_, text, how, expected, refused) => {
      localStorage.setItem("corvantix:prefs", JSON.stringify({ globalIgnorePaths: ["C:\\Games"] }));
      const { stored, calls } = show();
      await settle();
      add(text, how);
      expect(stored().globalIgnorePaths).toEqual(expected);
      expect(calls("set_global_ignore_paths").at(-1)).toEqual({ paths: expected });
      expect(screen.queryByText("That folder is already on the list") !== null).toBe(refused);
      expect(input().value).toBe("");
    });

    it("adds a picked folder, ignores a cancelled picker and removes a line", async () => {
      const picks: Array<string | null> = ["E:\\Steam", null];
      const { stored } = show({ "dialog:open": () => Promise.resolve(picks.shift()) });
      await settle();
      expect(screen.getByText(/No exclusions yet/)).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "📁 Browse…" }));
      await settle();
      fireEvent.click(screen.getByRole("button", { name: "📁 Browse…" }));
      await settle();
      expect(stored().globalIgnorePaths).toEqual(["E:\\Steam"]);
      fireEvent.click(screen.getByRole("button", { name: "Remove E:\\Steam" }));
      expect(stored().globalIgnorePaths).toEqual([]);
    });
  });

  describe("Refresh modules", () => {
    it("reads the disk again, then reloads, and says so only when both worked", async () => {
      const { calls, reloadModuleList } = show({ refresh_modules: () => Promise.resolve([]) });
      await settle();
      fireEvent.click(screen.getByRole("button", { name: "🔄 Refresh modules" }));
      await settle();
      expect(calls("refresh_modules")).toHaveLength(1);
      expect(reloadModuleList).toHaveBeenCalledTimes(1);
      expect(screen.getByText("Modules refreshed")).toBeTruthy();
    });

    it.each([
      ["the disk read fails", () => Promise.reject("catalogue unreadable"), true, "Failed to refresh modules: catalogue unreadable"],
      ["the reload fails", () => Promise.resolve([]), false, null],
    ])("shows no success when %s", async (_, refresh, reloadWorks, toast) => {
      const reloadModuleList = vi.fn(async () => reloadWorks);
      show({ refresh_modules: refresh }, { reloadModuleList });
      await settle();
      fireEvent.click(screen.getByRole("button", { name: "🔄 Refresh modules" }));
      await settle();
      expect(screen.queryByText("Modules refreshed")).toBeNull();
      if (toast) expect(screen.getByText(toast)).toBeTruthy();
      expect(reloadModuleList).toHaveBeenCalledTimes(reloadWorks ? 0 : 1);
    });
  });

  it("counts and names the PowerShell builtins from the module list", async () => {
    const noEngine = { ...mod("odd", ""), engine: undefined } as unknown as Manifest;
    show({}, { modules: [mod("registry", "powershell"), mod("browser", "PowerShell"), mod("system-junk", "json"), noEngine, mod("mine", "powershell", false)] });
    await settle();
    expect(
      screen.getByText(
        /^Corvantix ships 2 of its 4 built-in cleanup modules \(browser, registry\) on the PowerShell engine.*keeps the other 2 builtin modules \(odd, system-junk\).*whitelist when the module declares one\.$/,
      ),
    ).toBeTruthy();
  });

  it("clears the audit log after the confirmation, shows Clearing… meanwhile, and reads the size again", async () => {
    const sizes = [2048, 0];
    const clear = deferred<null>();
    const { calls } = show({ audit_log_size: () => Promise.resolve(sizes.shift()), clear_audit_log: () => clear.promise });
    await settle();
    expect(screen.getByText("2.00 KB")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "🗑 Clear audit log" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("Clear audit log?")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Clear log" }));
    await settle();
    expect((screen.getByRole("button", { name: "Clearing…" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => clear.resolve(null));
    expect(screen.getByText("Audit log cleared")).toBeTruthy();
    expect(screen.getByText("0 B")).toBeTruthy();
    expect((screen.getByRole("button", { name: "🗑 Clear audit log" }) as HTMLButtonElement).disabled).toBe(true);
    expect(calls("audit_log_size")).toHaveLength(2);
  });

  it("resets every preference after the confirmation", async () => {
    localStorage.setItem("corvantix:prefs", JSON.stringify({ accent: "green", globalIgnorePaths: ["C:\\X"] }));
    const { stored } = show();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "↺ Reset settings" }));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Reset" }));
    await settle();
    expect(stored()).toMatchObject({ accent: "violet", globalIgnorePaths: [] });
    expect(screen.getByText("Settings reset")).toBeTruthy();
  });
});

describe("UpdateCheckRow", () => {
  const result = (fields: Partial<UpdateCheckResult>): UpdateCheckResult => ({
    available: false,
    latestVersion: "",
    currentVersion: "",
    notes: "",
    publishedAt: "",
    assetUrl: "",
    assetName: "",
    htmlUrl: "",
    expectedSha256Url: "",
    ...fields,
  });

  it.each([
    ["a newer release", () => Promise.resolve(result({ available: true, latestVersion: "0.6.0" })), "Update available: 0.6.0", true],
    ["no network", () => Promise.resolve(result({ notes: "Network error: host unreachable" })), "Network error: host unreachable", false],
    ["up to date", () => Promise.resolve(result({ currentVersion: "0.5.1" })), "You're up to date (0.5.1).", false],
    ["up to date without a version", () => Promise.resolve(result({})), "You're up to date (0.5.0).", false],
    ["a rejection", () => Promise.reject("Command check_for_updates not found"), "Error: Command check_for_updates not found", false],
  ])("shows %s", async (_, check, status, dispatched) => {
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener("corvantix:update-available", listener);
    try {
      show({ updater_current_version: () => Promise.resolve("0.5.0"), check_for_updates: check });
      await settle();
      fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
      await settle();
      expect(screen.getByTestId("update-status").textContent).toBe(`Current version: 0.5.0 · ${status}`);
      expect(heard).toHaveLength(dispatched ? 1 : 0);
      if (dispatched) expect(heard[0]).toMatchObject({ available: true, latestVersion: "0.6.0" });
    } finally {
      window.removeEventListener("corvantix:update-available", listener);
    }
  });

  it("shows … while the version is unknown and Checking… during a check", async () => {
    const check = deferred<UpdateCheckResult>();
    show({ check_for_updates: () => check.promise });
    await settle();
    expect(screen.getByTestId("update-status").textContent).toBe("Current version: …");
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    expect((screen.getByRole("button", { name: "Checking…" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("update-status").textContent).toBe("Current version: … · Checking…");
    await act(async () => check.resolve(result({})));
    expect(screen.getByTestId("update-status").textContent).toBe("Current version: … · You're up to date (…).");
  });
});

describe("AiInsightsCard", () => {
  const running = {
    running: true,
    url: "http://127.0.0.1:11434",
    models: [
      { name: "llama3:8b", family: "llama" },
      { name: "gemma3:4b", family: "gemma3" },
      { name: "plain", family: "" },
    ],
    recommended: "gemma3:4b",
    error: null,
  };

  it("chooses the recommended model at the next check, not when switched on", async () => {
    const { stored } = show({ ollama_status: () => Promise.resolve(running) });
    await settle();
    fireEvent.click(screen.getByRole("switch", { name: "Enable AI Insights" }));
    expect(stored()).toMatchObject({ aiEnabled: true, aiModel: "" });
    // The list shows the recommendation without storing it.
    expect((screen.getByLabelText("Model") as HTMLSelectElement).value).toBe("gemma3:4b");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([
      "- choose a model -",
      "llama3:8b · llama",
      "gemma3:4b · gemma3",
      "plain",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Recheck" }));
    await settle();
    expect(stored().aiModel).toBe("gemma3:4b");
  });

  it.each([
    ["a chosen model is kept", { aiEnabled: true, aiModel: "llama3:8b" }, "llama3:8b"],
    ["nothing is chosen while AI is off", { aiEnabled: false, aiModel: "" }, ""],
  ])("on opening, %s", async (_, prefs, model) => {
    localStorage.setItem("corvantix:prefs", JSON.stringify(prefs));
    const { stored } = show({ ollama_status: () => Promise.resolve(running) });
    await settle();
    expect(stored().aiModel).toBe(model);
  });

  it("degrades to Not detected with the default hint and no models when the status fails", async () => {
    localStorage.setItem("corvantix:prefs", JSON.stringify({ aiEnabled: true }));
    show();
    await settle();
    expect(screen.getByTestId("ai-status").textContent).toContain("Not detected Run `ollama serve` to enable.");
    expect(screen.getByText(/No models installed\. Run/)).toBeTruthy();
  });
});
