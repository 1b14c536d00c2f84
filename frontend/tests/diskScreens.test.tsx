import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import type { Manifest } from "../bridge/types";
import { pageDataCache } from "../bridge/pageDataCache";
import { ContainersPage } from "../screens/disk/ContainersPage";
import { compactedText, DISK_IMAGES_CACHE_KEY, type DiskImage } from "../screens/disk/diskImages";
import { DiskSpacePage } from "../screens/disk/DiskSpacePage";
import { TreemapScreen } from "../screens/disk/TreemapScreen";
import type { TreemapResult } from "../screens/disk/treemapLayout";
import { WallpaperVaultPage } from "../screens/disk/WallpaperVaultPage";
import { deferred } from "./scanFixtures";
import { mountScreen, settle, toastTexts } from "./screenHarness";

const button = (name: string | RegExp) => screen.getByRole("button", { name });
const subtitle = () => document.querySelector(".page-subtitle")!.textContent;

const largeFiles: Manifest = {
  id: "large-files",
  name: "Large & Old Files",
  category: "disk",
  icon: "🗂️",
  description: "Big files nobody opened for months.",
  safety: "review",
  engine: "json",
  builtin: true,
};

describe("Disk Space hub", () => {
  it.each([
    [null, "Large & Old", "Files over a configurable size threshold"],
    ["duplicates", "Duplicates", "Files with identical content across folders"],
    ["treemap", "Treemap", "Visual map of the biggest folders under a path."],
  ])("opened on the tab %s shows %s with its subtitle", async (tab, label, text) => {
    mountScreen(<DiskSpacePage tab={tab} modules={[largeFiles]} />, { path_is_network: async () => false });
    await settle();
    expect(document.querySelector(".page-title")!.textContent).toBe("🗄️Disk Space");
    expect(document.querySelector(".seg-tab.active")!.textContent).toContain(label);
    expect(subtitle()).toContain(text);
  });

  it("remembers the tab, and waits for the module list on the large tab only", async () => {
    mountScreen(<DiskSpacePage tab={null} modulesLoaded={false} />, {});
    expect(screen.getByText("Loading modules…")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: /Treemap/ }));
    expect(localStorage.getItem("corvantix:tab:disk-space")).toBe("treemap");
    expect(screen.getByText("Pick a folder to visualise")).toBeTruthy();
  });

  it("runs the large-files module with its title and description", async () => {
    mountScreen(<DiskSpacePage tab="large" modules={[largeFiles]} />, {});
    await settle();
    expect(button("▶ Scan")).toBeTruthy();
    expect(document.querySelector(".hub-tab-content")!.textContent).not.toContain("Loading modules…");
  });
});

const child = (name: string, sizeBytes: number, isDir = true) => ({
  name,
  path: `C:\\Data\\${name}`,
  sizeBytes,
  isDir,
});
const treemap = (root: string, children = [child("Videos", 6000), child("notes.txt", 1000, false)]): TreemapResult => ({
  root,
  totalSize: children.reduce((s, c) => s + c.sizeBytes, 0),
  children,
});

describe("Treemap screen", () => {
  it("starts on the remembered root, scans with 60 children and remembers the root", async () => {
    localStorage.setItem("corvantix:treemap:lastPath", "D:\\Media");
    const scan = deferred<TreemapResult>();
    const { calls } = mountScreen(<TreemapScreen />, { treemap_scan: () => scan.promise });
    const field = screen.getByRole("textbox", { name: "Folder to map" }) as HTMLInputElement;
    expect(field.value).toBe("D:\\Media");
    fireEvent.change(field, { target: { value: "C:\\Data" } });
    fireEvent.click(button("▶ Scan"));
    await settle();
    expect(calls("treemap_scan")).toEqual([{ root: "C:\\Data", topN: 60 }]);
    expect(busyTracker.isBusy("disk-space")).toBe(true);
    expect(button("✕ Cancel")).toBeTruthy();
    expect(screen.getByText("Scanning… 0 files · 0 B")).toBeTruthy();
    await act(async () => scan.resolve(treemap("C:\\Data")));
    expect(localStorage.getItem("corvantix:treemap:lastPath")).toBe("C:\\Data");
    expect(document.querySelector(".treemap-total")!.textContent).toBe("Total: 6.84 KB");
    expect(document.querySelectorAll(".treemap-cell")).toHaveLength(2);
    expect([...document.querySelectorAll(".treemap-legend-row")].map((r) => r.textContent)).toEqual([
      "📁 Videos5.86 KB85.7%",
      "notes.txt1000 B14.3%",
    ]);
    expect(busyTracker.isBusy("disk-space")).toBe(false);
  });

  it.each([[""], ["   "]])("falls back to C:\\ for a stored root %j", (stored) => {
    localStorage.setItem("corvantix:treemap:lastPath", stored);
    mountScreen(<TreemapScreen />, {});
    expect((screen.getByRole("textbox", { name: "Folder to map" }) as HTMLInputElement).value).toBe("C:\\");
  });

  it("tells a failed scan and returns to the placeholder", async () => {
    mountScreen(<TreemapScreen />, { treemap_scan: () => Promise.reject("path does not exist") });
    fireEvent.click(button("▶ Scan"));
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Scan failed: path does not exist"]]);
    expect(screen.getByText("Pick a folder to visualise")).toBeTruthy();
    expect(localStorage.getItem("corvantix:treemap:lastPath")).toBeNull();
  });

  it("drills into a folder and comes back through the breadcrumbs", async () => {
    const { calls } = mountScreen(<TreemapScreen />, {
      treemap_scan: async ({ root }) => treemap(String(root), [child("Videos", 10), child("Clips", 5)]),
    });
    fireEvent.click(button("▶ Scan"));
    await settle();
    fireEvent.doubleClick(document.querySelector('.treemap-cell[data-path="C:\\\\Data\\\\Videos"]')!);
    await settle();
    const crumbs = () => [...document.querySelectorAll(".treemap-crumb")].map((c) => c.textContent);
    expect(crumbs()).toEqual(["⬆ C:", "› Videos"]);
    fireEvent.click(document.querySelectorAll(".treemap-cell")[1]!);
    fireEvent.click(button("↘ Drill in"));
    await settle();
    expect(crumbs()).toEqual(["⬆ C:", "› Videos", "› Clips"]);
    fireEvent.click(button("⬆ C:"));
    await settle();
    expect(document.querySelector(".treemap-crumbs")).toBeNull();
    expect(calls("treemap_scan").map((a) => a.root)).toEqual([
      "C:\\",
      "C:\\Data\\Videos",
      "C:\\Data\\Clips",
      "C:\\",
    ]);
  });

  it.each([
    [
      child("Videos", 6000),
      'Recycle "Videos" and everything inside?',
      "This moves the entire folder (5.86 KB) to the Recycle Bin. You can restore it from there if needed.",
      "Move this folder and everything inside it to the Recycle Bin",
    ],
    [
      child("notes.txt", 1000, false),
      'Recycle "notes.txt"?',
      "This moves the file (1000 B) to the Recycle Bin.",
      "Move this file to the Recycle Bin",
    ],
  ])("recycles %o after its confirm and scans again", async (node, title, message, tooltip) => {
    const { calls } = mountScreen(<TreemapScreen />, {
      treemap_scan: async () => treemap("C:\\Data"),
      delete_items: async () => [{ path: node.path, ok: true, error: null, bytes: node.sizeBytes }],
    });
    fireEvent.click(button("▶ Scan"));
    await settle();
    fireEvent.click(document.querySelector(`.treemap-cell[data-path="${node.path.replaceAll("\\", "\\\\")}"]`)!);
    expect(button("🗑 Send to Recycle Bin").getAttribute("title")).toBe(tooltip);
    fireEvent.click(button("🗑 Send to Recycle Bin"));
    await settle();
    expect(document.querySelector(".confirm-title")!.textContent).toBe(title);
    expect(document.querySelector(".confirm-message")!.textContent).toBe(message);
    fireEvent.click(screen.getAllByRole("button", { name: "Send to Recycle Bin" }).at(-1)!);
    await settle();
    expect(calls("delete_items")).toEqual([{ items: [{ path: node.path, kind: "file", valueName: null }] }]);
    expect(toastTexts()).toContainEqual(["toast-success", `Recycled ${node.name} (${message.match(/\(([^)]+)\)/)![1]})`]);
    expect(calls("treemap_scan")).toHaveLength(2);
    expect(document.querySelector(".treemap-drawer")).toBeNull();
  });

  it("keeps the selection when the recycle is refused", async () => {
    const { calls } = mountScreen(<TreemapScreen />, {
      treemap_scan: async () => treemap("C:\\Data"),
      delete_items: async () => [{ path: "C:\\Data\\Videos", ok: false, error: "path is protected", bytes: 0 }],
    });
    fireEvent.click(button("▶ Scan"));
    await settle();
    fireEvent.click(document.querySelectorAll(".treemap-legend-row")[0]!);
    fireEvent.click(button("🗑 Send to Recycle Bin"));
    await settle();
    fireEvent.click(screen.getAllByRole("button", { name: "Send to Recycle Bin" }).at(-1)!);
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Couldn't recycle: path is protected"]]);
    expect(document.querySelector(".treemap-drawer-name")!.textContent).toBe("Videos");
    expect(calls("treemap_scan")).toHaveLength(1);
  });

  it("follows the progress event while scanning and cancels without a question", async () => {
    const scan = deferred<TreemapResult>();
    const view = mountScreen(<TreemapScreen />, { treemap_scan: () => scan.promise, cancel_treemap_scan: async () => null });
    fireEvent.click(button("▶ Scan"));
    await settle();
    const bridge = window.__CORVANTIX__ as unknown as { listen: { mock: { calls: Array<[string, (e: unknown) => void]> } } };
    const [, handler] = bridge.listen.mock.calls.find(([name]) => name === "treemap://progress")!;
    act(() => handler({ event: "treemap://progress", payload: { files: 12345, totalBytes: 2048 } }));
    expect(screen.getByText("Scanning… 12,345 files · 2.00 KB")).toBeTruthy();
    fireEvent.click(button("✕ Cancel"));
    await settle();
    expect(view.calls("cancel_treemap_scan")).toHaveLength(1);
    await act(async () => scan.resolve(treemap("C:\\", [child("partial", 1)])));
    expect(document.querySelectorAll(".treemap-cell")).toHaveLength(1);
    expect(document.querySelector(".treemap-progress")).toBeNull();
  });
});

const image = (fields: Partial<DiskImage> = {}): DiskImage => ({
  id: "wsl-ubuntu",
  displayName: "WSL - Ubuntu",
  kind: "WSL",
  path: "C:\\Users\\me\\AppData\\Local\\Packages\\Ubuntu\\LocalState\\ext4.vhdx",
  sizeBytes: 8 * 1024 ** 3,
  running: false,
  note: null,
  ...fields,
});

function showContainers(images: DiskImage[] | (() => Promise<DiskImage[]>), compact?: (args: Record<string, unknown>) => Promise<unknown>) {
  pageDataCache.setData(DISK_IMAGES_CACHE_KEY, null);
  return mountScreen(<ContainersPage />, {
    list_disk_images: typeof images === "function" ? images : async () => images,
    ...(compact && { compact_disk_image: compact }),
  });
}

describe("Containers & VMs", () => {
  it("shows one image with its summary, icon and the Compact button", async () => {
    showContainers([image()]);
    await settle();
    expect(document.querySelector(".page-title")!.textContent).toBe("🗜️Containers & VMs");
    expect(document.querySelector(".disk-summary")!.textContent).toBe("1 disk image·8.00 GB total");
    expect(document.querySelector(".disk-icon")!.textContent).toBe("🐧");
    expect(document.querySelector(".disk-note")).toBeNull();
    expect(button("🗜️ Compact")).toBeTruthy();
  });

  it.each([
    [image({ running: true, note: "WSL is running. Compaction will run `wsl --shutdown` first." }), "⚠️ WSL is running. Compaction will run `wsl --shutdown` first."],
    [image({ kind: "Docker", running: true }), "⚠️ Currently in use - close the app before compacting."],
  ])("warns about an image in use and asks with the in-use title", async (shown, warning) => {
    const { calls } = showContainers([shown], async () => ({ ok: false, beforeBytes: 0, afterBytes: 0, message: "x" }));
    await settle();
    expect(document.querySelector(".disk-note")!.textContent).toBe(warning);
    fireEvent.click(button("🗜️ Compact"));
    await settle();
    expect(document.querySelector(".confirm-title")!.textContent).toBe(`${shown.displayName} appears to be in use`);
    fireEvent.click(button("Cancel"));
    await settle();
    expect(calls("compact_disk_image")).toHaveLength(0);
  });

  it("compacts after the confirm, marks the card and updates the size in the cache", async () => {
    const answer = deferred<unknown>();
    const { calls } = showContainers([image(), image({ id: "hv", kind: "Hyper-V", displayName: "Hyper-V - a.vhdx" })], () => answer.promise);
    await settle();
    fireEvent.click(screen.getAllByRole("button", { name: "🗜️ Compact" })[0]!);
    await settle();
    expect(document.querySelector(".confirm-title")!.textContent).toBe("Compact WSL - Ubuntu?");
    expect(document.querySelector(".confirm-message")!.textContent).toBe(
      "Current size: 8.00 GBThis shrinks the disk image to its actual data size. Requires Hyper-V tools or elevation (UAC may prompt).",
    );
    fireEvent.click(button("Compact"));
    await settle();
    expect(calls("compact_disk_image")).toEqual([{ id: "wsl-ubuntu" }]);
    expect(button("Compacting…").hasAttribute("disabled")).toBe(true);
    expect(button("🗜️ Compact").hasAttribute("disabled")).toBe(false);
    expect(busyTracker.isBusy("disk-images")).toBe(true);
    await act(async () => answer.resolve({ ok: true, beforeBytes: 8 * 1024 ** 3, afterBytes: 2 * 1024 ** 3, message: "" }));
    expect(toastTexts()).toEqual([["toast-success", "Reclaimed 6.00 GB from WSL - Ubuntu (8.00 GB → 2.00 GB)"]]);
    expect(document.querySelector(".disk-size")!.textContent).toBe("2.00 GB");
    expect(pageDataCache.getEntry<DiskImage[]>(DISK_IMAGES_CACHE_KEY).data![0]!.sizeBytes).toBe(2 * 1024 ** 3);
    expect(busyTracker.isBusy("disk-images")).toBe(false);
  });

  it.each([
    [async () => ({ ok: false, beforeBytes: 5, afterBytes: 5, message: "File not found: C:\\x.vhdx" }), "Compact failed: File not found: C:\\x.vhdx"],
    [() => Promise.reject("Empty elevated result"), "Compact failed: Empty elevated result"],
  ])("a failed compaction is told and leaves the size", async (compact, text) => {
    showContainers([image()], compact);
    await settle();
    fireEvent.click(button("🗜️ Compact"));
    await settle();
    fireEvent.click(button("Compact"));
    await settle();
    expect(toastTexts()).toEqual([["toast-error", text]]);
    expect(document.querySelector(".disk-size")!.textContent).toBe("8.00 GB");
  });

  it("reads a disk that grew as 0 reclaimed", () => {
    expect(compactedText(image(), { ok: true, beforeBytes: 1024, afterBytes: 2048, message: "" })).toBe(
      "Reclaimed 0 B from WSL - Ubuntu (1.00 KB → 2.00 KB)",
    );
  });

  it("shows the empty state", async () => {
    showContainers([]);
    await settle();
    expect(screen.getByText("No disk images found")).toBeTruthy();
  });

  it("toasts a failed load", async () => {
    showContainers(() => Promise.reject("tasklist failed"));
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Failed to list VHDX images: tasklist failed"]]);
  });
});

describe("Wallpaper Vault", () => {
  it("keeps Extract disabled until a folder is picked, then extracts into it", async () => {
    const { calls } = mountScreen(<WallpaperVaultPage />, {
      "dialog:open": async () => "C:\\Users\\me\\Pictures\\Spotlight",
      extract_spotlight: async ({ target }) => ({ copied: 2, targetDir: target }),
    });
    expect(button("🖼️ Extract").hasAttribute("disabled")).toBe(true);
    fireEvent.click(button("📁 Pick…"));
    await settle();
    expect((screen.getByRole("textbox", { name: "Destination folder" }) as HTMLInputElement).value).toBe(
      "C:\\Users\\me\\Pictures\\Spotlight",
    );
    fireEvent.click(button("🖼️ Extract"));
    await settle();
    expect(calls("extract_spotlight")).toEqual([{ target: "C:\\Users\\me\\Pictures\\Spotlight" }]);
    expect(toastTexts()).toEqual([["toast-success", "Extracted 2 image(s) to C:\\Users\\me\\Pictures\\Spotlight"]]);
  });

  it("leaves the destination on a cancelled dialog and tells a failed extraction", async () => {
    let answer: string | null = "D:\\Walls";
    mountScreen(<WallpaperVaultPage />, {
      "dialog:open": async () => answer,
      extract_spotlight: () => Promise.reject("Spotlight assets folder not found"),
    });
    fireEvent.click(button("📁 Pick…"));
    await settle();
    answer = null;
    fireEvent.click(button("📁 Pick…"));
    await settle();
    expect((screen.getByRole("textbox", { name: "Destination folder" }) as HTMLInputElement).value).toBe("D:\\Walls");
    fireEvent.click(button("🖼️ Extract"));
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Failed: Spotlight assets folder not found"]]);
  });
});
