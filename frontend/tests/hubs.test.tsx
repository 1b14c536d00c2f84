import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, type Mock } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import type { EmptyFoldersResult, Manifest, UserProfile } from "../bridge/types";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { DeepCleanPage } from "../screens/hubs/DeepCleanPage";
import { deepCleanTabs, junkTabs } from "../screens/hubs/hubTabs";
import { JunkPage } from "../screens/hubs/JunkPage";
import { resolveRoute, routes } from "../shell/routes";
import type { ScreenProps } from "../shell/screens";
import { installFakeBridge } from "./fakeBridge";
import { deferred } from "./scanFixtures";

const manifest = (id: string, name: string): Manifest => ({
  id,
  name,
  category: "x",
  icon: "🧪",
  description: `${name} description`,
  safety: "safe",
  engine: "json",
  builtin: true,
});
const modules = [manifest("system-junk", "System Junk"), manifest("app-caches", "App Caches"), manifest("registry-cleanup", "Registry Cleanup")];

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

function show(page: "junk" | "deep-clean", props: Partial<ScreenProps> = {}, answers: Record<string, Answer> = {}) {
  const bridge = installFakeBridge((name, args) => {
    const answer = answers[name];
    return answer ? answer(args) : Promise.reject(`Command ${name} not found`);
  });
  const all: ScreenProps = {
    page,
    tab: null,
    modules,
    modulesLoaded: true,
    setPage: () => {},
    reloadModuleList: async () => true,
    ...props,
  };
  const Page = page === "junk" ? JunkPage : DeepCleanPage;
  const view = render(
    <>
      <Page {...all} />
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
  const calls = () => (bridge.transport.invoke as Mock).mock.calls.map(([n, a]) => [n, a]);
  return { bridge, view, calls };
}

const settle = () => act(async () => {});
const title = () => document.querySelector(".page-title")!.textContent;
const subtitle = () => document.querySelector(".page-subtitle")!.textContent;
const activeTab = () => document.querySelector(".seg-tab.active")!.textContent;
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className.replace("toast toast-", ""), t.querySelector(".toast-body")!.textContent]);
const button = (name: string | RegExp) => screen.getByRole("button", { name });

describe("hub tabs", () => {
  it("open each alias page on the tab the router names", () => {
    // Every alias of the two hubs names a tab of that hub's table.
    for (const [hub, tabs] of [["JunkPage", junkTabs], ["DeepCleanPage", deepCleanTabs]] as const) {
      const row = routes.find((r) => r.screen === hub)!;
      expect(tabs.map((t) => t.id)).toContain(row.defaultTab);
      for (const [pageId, tab] of row.pages) {
        if (tab !== null) expect(tabs.map((t) => t.id), pageId).toContain(tab);
      }
    }
  });

  it.each([
    ["junk", "junk", "🖥️System"],
    ["junk", "system-junk", "🖥️System"],
    ["junk", "app-caches", "📦App Caches"],
    ["junk", "browser-cleanup", "🌐Browsers"],
    ["junk", "update-cache", "📥Update"],
    ["deep-clean", "deep-clean", "🗝️Registry"],
    ["deep-clean", "registry-cleanup", "🗝️Registry"],
    ["deep-clean", "privacy-traces", "🕵️Activity Traces"],
    ["deep-clean", "old-profiles", "👥Old Profiles"],
    ["deep-clean", "empty-folders", "📂Empty Folders"],
  ] as const)("%s opened as %s shows the tab %s", (hub, pageId, tab) => {
    show(hub, { page: pageId, tab: resolveRoute(pageId)!.tab });
    expect(activeTab()).toBe(tab);
  });

  it("titles the hub, subtitles it with the tab and remembers a chosen tab", () => {
    show("junk");
    expect(title()).toBe("🧹Junk");
    expect(subtitle()).toBe(junkTabs[0]!.description);
    expect([...document.querySelectorAll(".seg-tab")].map((t) => t.textContent)).toEqual([
      "🖥️System", "📦App Caches", "🌐Browsers", "📥Update", "🛠️Dev", "🎮Games",
    ]);
    act(() => fireEvent.click(screen.getByRole("tab", { name: /App Caches/ })));
    expect(subtitle()).toBe(junkTabs[1]!.description);
    expect(localStorage.getItem("corvantix:tab:junk")).toBe("app");
    // The runner of the tab's module; a module the list lacks shows its empty state.
    expect(button("▶ Scan")).toHaveProperty("disabled", false);
    act(() => fireEvent.click(screen.getByRole("tab", { name: /Games/ })));
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("Module not found");
    expect(button("▶ Scan")).toHaveProperty("disabled", true);
  });

  it("waits for the module list on module tabs only", async () => {
    show("deep-clean", { modulesLoaded: false }, { list_old_profiles: () => Promise.resolve([]) });
    expect(title()).toBe("🧼Deep Clean");
    expect(document.querySelector(".inventory-loading")!.textContent).toBe("Loading modules…Reading scan manifests from disk.");
    act(() => fireEvent.click(screen.getByRole("tab", { name: /Old Profiles/ })));
    expect(document.querySelector(".inventory-loading")).toBeNull();
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("Reading profiles via WMI…");
    await settle();
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("No removable profiles found");
    expect(localStorage.getItem("corvantix:tab:deep-clean")).toBe("profiles");
  });
});

const profile = (fields: Partial<UserProfile>): UserProfile => ({
  userName: "alice",
  path: "C:\\Users\\alice",
  sizeBytes: 0,
  lastUse: "2025-01-02 03:04:05",
  daysSinceUse: 437,
  isSpecial: false,
  isLoaded: false,
  ...fields,
});

describe("old profiles", () => {
  const openProfiles = (answers: Record<string, Answer>) =>
    show("deep-clean", { tab: "profiles" }, answers);

  it("lists each profile with its badge, size and last use; loaded and system profiles cannot be deleted", async () => {
    openProfiles({
      list_old_profiles: () =>
        Promise.resolve([
          profile({}),
          profile({ userName: "bob", path: "C:\\Users\\bob", sizeBytes: 1_048_576, isLoaded: true, lastUse: null, daysSinceUse: 999 }),
          profile({ userName: "systemprofile", path: "C:\\Windows\\system32\\config\\systemprofile", isSpecial: true }),
        ]),
    });
    await settle();
    const rows = [...document.querySelectorAll(".profiles-row")];
    expect(rows.map((r) => [r.querySelector(".profiles-row-name")!.textContent, r.querySelector(".profiles-row-meta")!.textContent])).toEqual([
      ["alice ", "C:\\Users\\alice · last use 2025-01-02 03:04:05 (437d ago)"],
      ["bob LOADED", "C:\\Users\\bob · 1.00 MB · never used"],
      ["systemprofile ", "C:\\Windows\\system32\\config\\systemprofile · last use 2025-01-02 03:04:05 (437d ago)"],
    ]);
    expect(rows.map((r) => (r.querySelector("button") as HTMLButtonElement).disabled)).toEqual([false, true, true]);
  });

  it("asks, deletes with the page marked busy, toasts and reloads", async () => {
    const removal = deferred<null>();
    const lists = [[profile({})], []];
    const { calls } = openProfiles({
      list_old_profiles: () => Promise.resolve(lists.shift()),
      delete_old_profile: () => removal.promise,
    });
    await settle();
    await act(async () => fireEvent.click(button("🗑 Delete")));
    expect(document.querySelector(".confirm-title")!.textContent).toBe("Delete profile alice?");
    expect(document.querySelector(".confirm-message")!.textContent).toBe(
      "Permanently delete profile at C:\\Users\\alice? This cannot be undone - files will NOT go to Recycle Bin.",
    );
    await act(async () => fireEvent.click(button("Delete")));
    expect(busyTracker.isBusy("deep-clean")).toBe(true);
    await act(async () => removal.resolve(null));
    expect(busyTracker.isBusy("deep-clean")).toBe(false);
    expect(toasts()).toEqual([["success", "Deleted profile alice"]]);
    expect(calls().map(([n]) => n)).toEqual(["list_old_profiles", "delete_old_profile", "list_old_profiles"]);
    expect(calls()[1]![1]).toEqual({ path: "C:\\Users\\alice" });
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("No removable profiles found");
  });

  it("toasts a failed delete and keeps the list", async () => {
    openProfiles({
      list_old_profiles: () => Promise.resolve([profile({})]),
      delete_old_profile: () => Promise.reject("profile not found"),
    });
    await settle();
    await act(async () => fireEvent.click(button("🗑 Delete")));
    await act(async () => fireEvent.click(button("Delete")));
    expect(toasts()).toEqual([["error", "Delete failed: profile not found"]]);
    expect(document.querySelectorAll(".profiles-row")).toHaveLength(1);
  });

  it("shows no profiles while the command is missing, and Refresh reads Scanning… while it loads", async () => {
    const { calls } = openProfiles({});
    expect(button("Scanning…")).toHaveProperty("disabled", true);
    await settle();
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("No removable profiles found");
    expect(toasts()).toEqual([]);
    await act(async () => fireEvent.click(button("🔄 Refresh")));
    expect(calls().map(([n]) => n)).toEqual(["list_old_profiles", "list_old_profiles"]);
  });
});

const found = (root: string, paths: string[], fields: Partial<EmptyFoldersResult> = {}): EmptyFoldersResult => ({
  root,
  folders: paths.map((path, i) => ({ path, depth: i + 1 })),
  scanned: 12_345,
  elapsedMs: 1_234,
  cancelled: false,
  ...fields,
});

describe("empty folders", () => {
  function openEmpty(answers: Record<string, Answer>) {
    const opened = show("deep-clean", { tab: "empty" }, answers);
    const input = screen.getByPlaceholderText<HTMLInputElement>("Pick a root folder");
    const type = (text: string) => act(() => fireEvent.change(input, { target: { value: text } }));
    return { ...opened, input, type };
  }

  it("explains what it skips, with code chips", () => {
    openEmpty({});
    const intro = document.querySelector(".ef-intro")!;
    expect([...intro.querySelectorAll("code")].map((c) => c.textContent)).toEqual(["$", ".git", ".svn", ".hg"]);
    expect(intro.textContent!.replace(/\s+/g, " ")).toBe(
      "Find directories whose entire subtree is empty (no files anywhere beneath them). Only the topmost empty folder in each chain is reported. Symlinks, junctions, $-prefixed system dirs, and VCS metadata (.git, .svn, .hg) are skipped. Deletes go to the Recycle Bin.",
    );
  });

  it("sends the root as typed, disables the root and Pick while busy and shows the summary", async () => {
    const answer = deferred<EmptyFoldersResult>();
    const { input, type, calls } = openEmpty({ find_empty_folders: () => answer.promise });
    expect(button("▶ Scan")).toHaveProperty("disabled", true);
    type("  D:\\Projects  ");
    await act(async () => fireEvent.click(button("▶ Scan")));
    expect(calls()).toEqual([["find_empty_folders", { root: "  D:\\Projects  " }]]);
    expect([input.disabled, (button("📁 Pick") as HTMLButtonElement).disabled]).toEqual([true, true]);
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("Walking subtree under   D:\\Projects  ");
    expect(busyTracker.isBusy("deep-clean")).toBe(true);
    await act(async () => answer.resolve(found("D:\\Projects", ["D:\\Projects\\a", "D:\\Projects\\b\\c"])));
    expect(busyTracker.isBusy("deep-clean")).toBe(false);
    expect(toasts()).toEqual([["success", "Found 2 empty folders in 12,345 dirs (1.2s)"]]);
    expect(document.querySelector(".ef-summary")!.textContent).toBe("2 empty · scanned 12,345 dirs · 1.2s");
    expect([...document.querySelectorAll(".empty-folder-row")].map((r) => r.textContent)).toEqual([
      "📁D:\\Projects\\adepth 1",
      "📁D:\\Projects\\b\\cdepth 2",
    ]);
    expect(input.disabled).toBe(false);
  });

  it.each([
    ["nothing found", found("C:\\x", []), ["success", "Found 0 empty folders in 12,345 dirs (1.2s)"]],
    ["one found", found("C:\\x", ["C:\\x\\a"]), ["success", "Found 1 empty folder in 12,345 dirs (1.2s)"]],
    ["cancelled with one", found("C:\\x", ["C:\\x\\a"], { cancelled: true }), ["error", "Scan cancelled - 1 partial result"]],
    ["cancelled with none", found("C:\\x", [], { cancelled: true }), ["error", "Scan cancelled - 0 partial results"]],
  ])("toasts %s", async (_label, result, toast) => {
    const { type } = openEmpty({ find_empty_folders: () => Promise.resolve(result) });
    type("C:\\x");
    await act(async () => fireEvent.click(button("▶ Scan")));
    expect(toasts()).toEqual([toast]);
  });

  it("shows No empty folders after an empty answer", async () => {
    const { type } = openEmpty({ find_empty_folders: () => Promise.resolve(found("C:\\x", [])) });
    type("C:\\x");
    await act(async () => fireEvent.click(button("▶ Scan")));
    expect(document.querySelector(".empty-state")!.textContent).toBe("📁No empty foldersNothing under C:\\x.");
  });

  it("refuses a blank root and toasts a missing command, clearing its busy marks", async () => {
    const { input, type } = openEmpty({});
    type("   ");
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect(toasts()).toEqual([["error", "Pick a root folder first"]]);
    type("C:\\x");
    await act(async () => fireEvent.click(button("▶ Scan")));
    expect(toasts()[1]).toEqual(["error", "Scan failed: Command find_empty_folders not found"]);
    expect(busyTracker.isBusy("deep-clean")).toBe(false);
    expect(button("▶ Scan")).toHaveProperty("disabled", false);
    expect(document.querySelector(".ef-summary, .empty-state")).toBeNull();
  });

  it("drops the answer of a search that a later one superseded, whatever the order", async () => {
    const first = deferred<EmptyFoldersResult>();
    const second = deferred<EmptyFoldersResult>();
    const answers = [first, second];
    const { input, type } = openEmpty({ find_empty_folders: () => answers.shift()!.promise });
    type("C:\\one");
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    type("C:\\two");
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    await act(async () => second.resolve(found("C:\\two", ["C:\\two\\x"])));
    await act(async () => first.resolve(found("C:\\one", ["C:\\one\\a", "C:\\one\\b"])));
    expect([...document.querySelectorAll(".ef-path")].map((p) => p.textContent)).toEqual(["C:\\two\\x"]);
    expect(toasts()).toEqual([["success", "Found 1 empty folder in 12,345 dirs (1.2s)"]]);
    expect(busyTracker.isBusy("deep-clean")).toBe(false);
  });

  it("cancels the running search", async () => {
    const answer = deferred<EmptyFoldersResult>();
    const { type, calls } = openEmpty({
      find_empty_folders: () => answer.promise,
      cancel_find_empty_folders: () => Promise.resolve(null),
    });
    type("C:\\x");
    await act(async () => fireEvent.click(button("▶ Scan")));
    await act(async () => fireEvent.click(button("✕ Cancel")));
    expect(calls().map(([n]) => n)).toEqual(["find_empty_folders", "cancel_find_empty_folders"]);
  });

  it("recycles the selection in the order it was ticked and drops every recycled row", async () => {
    const { type, calls } = openEmpty({
      find_empty_folders: () => Promise.resolve(found("C:\\r", ["C:\\r\\a", "C:\\r\\b", "C:\\r\\c", "C:\\r\\d"])),
      delete_paths: (args) =>
        Promise.resolve(
          (args.paths as string[]).map((path) => ({ path, ok: path !== "C:\\r\\b", error: path === "C:\\r\\b" ? "directory is not empty" : null, bytes: 0 })),
        ),
    });
    type("C:\\r");
    await act(async () => fireEvent.click(button("▶ Scan")));
    const box = (path: string) => screen.getByTitle(path).parentElement!.querySelector("input")!;
    for (const path of ["C:\\r\\c", "C:\\r\\a", "C:\\r\\b"]) act(() => fireEvent.click(box(path)));
    await act(async () => fireEvent.click(button("🗑 Send 3 to Recycle Bin")));
    expect(document.querySelector(".confirm-title")!.textContent).toBe("Recycle empty folders?");
    expect(document.querySelector(".confirm-message")!.textContent).toBe("Send 3 empty folders to the Recycle Bin?");
    await act(async () => fireEvent.click(button("Recycle")));
    expect(calls().at(-1)).toEqual(["delete_paths", { paths: ["C:\\r\\c", "C:\\r\\a", "C:\\r\\b"] }]);
    expect(toasts().at(-1)).toEqual(["error", "2/3 moved to Recycle Bin"]);
    expect([...document.querySelectorAll(".ef-path")].map((p) => p.textContent)).toEqual(["C:\\r\\d"]);
    expect(button("🗑 Send 0 to Recycle Bin")).toHaveProperty("disabled", true);
    act(() => fireEvent.click(button("Select all")));
    expect(button("Deselect all")).toBeTruthy();
    await act(async () => fireEvent.click(button("🗑 Send 1 to Recycle Bin")));
    expect(document.querySelector(".confirm-message")!.textContent).toBe("Send 1 empty folder to the Recycle Bin?");
  });

  it("keeps the list when delete_paths fails", async () => {
    const { type } = openEmpty({
      find_empty_folders: () => Promise.resolve(found("C:\\r", ["C:\\r\\a"])),
      delete_paths: () => Promise.reject("invalid args `paths`"),
    });
    type("C:\\r");
    await act(async () => fireEvent.click(button("▶ Scan")));
    act(() => fireEvent.click(button("Select all")));
    await act(async () => fireEvent.click(button("🗑 Send 1 to Recycle Bin")));
    await act(async () => fireEvent.click(button("Recycle")));
    expect(toasts().at(-1)).toEqual(["error", "Delete failed: invalid args `paths`"]);
    expect(document.querySelectorAll(".ef-path")).toHaveLength(1);
  });

  it("takes the root from the folder dialog; a cancelled dialog changes nothing", async () => {
    const picks = ["D:\\Chosen", null];
    const { input, calls } = openEmpty({ "dialog:open": () => Promise.resolve(picks.shift()) });
    await act(async () => fireEvent.click(button("📁 Pick")));
    expect(calls()).toEqual([["dialog:open", { options: { directory: true, multiple: false } }]]);
    expect(input.value).toBe("D:\\Chosen");
    await act(async () => fireEvent.click(button("📁 Pick")));
    expect(input.value).toBe("D:\\Chosen");
  });
});
