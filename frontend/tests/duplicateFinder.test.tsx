import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import { DuplicateFinder } from "../screens/disk/DuplicateFinder";
import { DuplicateFinderStore } from "../screens/disk/DuplicateFinderStore";
import type { DeleteReport, DuplicateScanResult } from "../screens/disk/duplicateRules";
import { dupFile, dupGroup, dupResult } from "./duplicateFixtures";
import { deferred } from "./scanFixtures";
import { mountScreen, settle, toastTexts, type CommandAnswer } from "./screenHarness";

// The store reaches the back-end through the page's bridge, so the fake bridge answers it.
function showFinder(answers: Record<string, CommandAnswer>, store = new DuplicateFinderStore()) {
  const view = mountScreen(<DuplicateFinder store={store} />, {
    path_is_network: async ({ path }) => String(path).startsWith("\\\\"),
    ...answers,
  });
  return { ...view, store };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name });
const chips = () => [...document.querySelectorAll(".dupfinder-chip-path")].map((c) => c.textContent);
const checkbox = (path: string) => screen.getByRole("checkbox", { name: `Select ${path} for deletion` }) as HTMLInputElement;

const threeCopies = () =>
  dupResult([
    dupGroup("g1", [dupFile("C:\\Data\\a.bin", 100), dupFile("C:\\Data\\b.bin", 300), dupFile("C:\\Data\\c.bin", 200)]),
    dupGroup("g2", [dupFile("\\\\nas\\share\\x.bin", 900, true), dupFile("C:\\Data\\y.bin", 100)]),
  ]);

async function scanned(result: DuplicateScanResult, answers: Record<string, CommandAnswer> = {}) {
  const shown = showFinder({ duplicate_finder_scan: async () => result, ...answers });
  act(() => {
    shown.store.addRoot("C:\\Data");
  });
  await settle();
  fireEvent.click(button("🔍 Scan for duplicates"));
  await settle();
  return shown;
}

describe("scan locations", () => {
  it("refuses a root that differs only in case, slashes or trailing backslashes", async () => {
    const { store } = showFinder({});
    act(() => {
      for (const root of ["C:\\Data", "c:/data", "C:\\DATA\\\\", "  ", "D:\\"]) store.addRoot(root);
    });
    await settle();
    expect(chips()).toEqual(["C:\\Data", "D:\\"]);
    expect(document.querySelector(".dupfinder-chip-icon")!.textContent).toBe("📁");
    fireEvent.click(button("Remove C:\\Data"));
    expect(chips()).toEqual(["D:\\"]);
  });

  it("asks each root once whether it is on the network; a failed question counts as local", async () => {
    const { store, calls } = showFinder({
      path_is_network: async ({ path }) => (path === "Q:\\" ? Promise.reject("boom") : String(path).startsWith("\\\\")),
    });
    act(() => {
      store.addRoot("\\\\nas\\share");
      store.addRoot("Q:\\");
    });
    await settle();
    store.shown();
    await settle();
    expect(calls("path_is_network").map((a) => a.path)).toEqual(["\\\\nas\\share", "Q:\\"]);
    expect(store.isNetworkRoot("Q:\\")).toBe(false);
    expect(screen.getByText("Network paths are read-only.")).toBeTruthy();
    const network = document.querySelector(".dupfinder-chip.is-network")!;
    expect(network.querySelector(".dupfinder-chip-icon")!.textContent).toBe("🌐");
    expect(network.querySelector(".dupfinder-chip-tag")!.getAttribute("title")).toBe(
      "Read-only - files on network roots can't be deleted",
    );
  });

  it.each([
    ["server\\share", ["error", "Network paths must start with \\\\server\\share"], [], "server\\share"],
    ["  //nas/media ", [], ["//nas/media"], ""],
    ["\\\\nas\\media", [], ["\\\\nas\\media"], ""],
  ])("the network input %s", async (typed, toast, roots, left) => {
    showFinder({});
    const input = screen.getByRole("textbox", { name: "Network path" }) as HTMLInputElement;
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    expect(toastTexts()).toEqual(toast.length ? [[`toast-${toast[0]}`, toast[1]]] : []);
    expect(chips()).toEqual(roots);
    expect(input.value).toBe(left);
  });

  it("adds every folder the dialog answers", async () => {
    const { calls } = showFinder({ "dialog:open": async () => ["C:\\A", "C:\\B", "c:\\a\\"] });
    fireEvent.click(button("📁 Add folder"));
    await settle();
    expect(calls("dialog:open")).toEqual([{ options: { directory: true, multiple: true } }]);
    expect(chips()).toEqual(["C:\\A", "C:\\B"]);
  });

  it("tells a failing dialog", async () => {
    showFinder({ "dialog:open": () => Promise.reject("no dialog") });
    fireEvent.click(button("📁 Add folder"));
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Could not open picker: no dialog"]]);
  });

  it("lists the drives and adds the one picked", async () => {
    showFinder({
      duplicate_finder_drives: async () => [
        { letter: "C", kind: "fixed", label: "System", totalBytes: 512 * 1024 ** 3, freeBytes: 128 * 1024 ** 3 },
        { letter: "N", kind: "network", label: "", totalBytes: 0, freeBytes: 0 },
      ],
    });
    fireEvent.click(button("💿 Add drive…"));
    await settle();
    const cards = [...document.querySelectorAll(".dupfinder-drive-card")].map((c) => c.textContent);
    expect(cards).toEqual(["C:\\fixedSystem128.00 GB free of 512.00 GB", "N:\\network"]);
    expect(document.querySelectorAll(".dupfinder-drive-card")[0]!.querySelector(".pill-warn")).toBeNull();
    expect(document.querySelectorAll(".dupfinder-drive-card")[1]!.querySelector(".pill-warn")).not.toBeNull();
    fireEvent.click(document.querySelectorAll(".dupfinder-drive-card")[0]!);
    await settle();
    expect(chips()).toEqual(["C:\\"]);
    expect(document.querySelector(".dupfinder-drives-panel")).toBeNull();
    expect(document.querySelector(".dupfinder-chip-icon")!.textContent).toBe("💿");
  });
});

describe("the empty state", () => {
  it.each<[string, string[], boolean, string]>([
    ["no roots", [], false, "Add a folder, drive, or network path above and click Scan."],
    ["roots but no scan yet", ["C:\\Data"], false, "Add a folder, drive, or network path above and click Scan."],
    ["a scan that found nothing", ["C:\\Data"], true, "Nice - no duplicate files larger than the minimum size in the scanned locations."],
  ])("%s", async (_label, roots, scan, body) => {
    const { store } = showFinder({ duplicate_finder_scan: async () => dupResult([]) });
    act(() => {
      for (const root of roots) store.addRoot(root);
    });
    await settle();
    if (scan) {
      fireEvent.click(button("🔍 Scan for duplicates"));
      await settle();
    }
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("No duplicates found");
    expect(document.querySelector(".empty-state-body")!.textContent).toBe(body);
  });
});

describe("the scan", () => {
  it("sends no extensions key when the input is empty, and the trimmed list otherwise", async () => {
    const { store, calls } = showFinder({ duplicate_finder_scan: async () => dupResult([]) });
    act(() => {
      store.addRoot("C:\\Data");
    });
    fireEvent.click(button("🔍 Scan for duplicates"));
    await settle();
    fireEvent.change(screen.getByLabelText("Extensions"), { target: { value: " jpg, ,MP4 ," } });
    fireEvent.click(button("🔍 Scan for duplicates"));
    await settle();
    expect(calls("duplicate_finder_scan")).toEqual([
      { options: { roots: ["C:\\Data"], minSizeBytes: 1_048_576 } },
      { options: { roots: ["C:\\Data"], minSizeBytes: 1_048_576, extensions: ["jpg", "MP4"] } },
    ]);
    expect(toastTexts()[0]).toEqual(["toast-success", "Scan complete - no duplicates found (10 files visited)."]);
    expect(screen.getByText("Nice - no duplicate files larger than the minimum size in the scanned locations.")).toBeTruthy();
  });

  it("keeps running when the finder is left, and shows its result on return", async () => {
    const answer = deferred<DuplicateScanResult>();
    const store = new DuplicateFinderStore();
    const first = showFinder({ duplicate_finder_scan: () => answer.promise }, store);
    act(() => {
      store.addRoot("C:\\Data");
    });
    fireEvent.click(button("🔍 Scan for duplicates"));
    await settle();
    expect(busyTracker.isBusy("disk-space")).toBe(true);
    // A second request while one runs is ignored.
    void store.scan();
    expect(first.calls("duplicate_finder_scan")).toHaveLength(1);
    cleanup();
    showFinder({}, store);
    expect(button("Scanning…").hasAttribute("disabled")).toBe(true);
    expect(screen.getByText("Hashing candidate files…")).toBeTruthy();
    await act(async () => answer.resolve(threeCopies()));
    expect(busyTracker.isBusy("disk-space")).toBe(false);
    expect(screen.getByText("Duplicates (2 groups)")).toBeTruthy();
    expect(toastTexts()).toContainEqual(["toast-success", "Found 2 groups • 6 KB reclaimable."]);
  });

  it("tells a failed scan and lists skipped roots", async () => {
    await scanned(dupResult([]), { duplicate_finder_scan: () => Promise.reject("disk gone") });
    expect(toastTexts()).toEqual([["toast-error", "Scan failed: disk gone"]]);
    cleanup();
    await scanned({ ...dupResult([]), rootsSkipped: [{ root: "C:\\Data\\sub", reason: "covered by another root" }] });
    expect(document.querySelector(".dupfinder-skipped")!.textContent).toBe("C:\\Data\\sub - covered by another root");
  });
});

describe("the result", () => {
  it("counts what could not be read in the scan summary", async () => {
    await scanned({ ...dupResult([]), errors: 3 });
    expect(document.querySelector(".dupfinder-scan-stats")!.textContent).toBe(
      "10 files scanned • 6 hashed • 1.2s • 3 unreadable",
    );
    cleanup();
    await scanned(dupResult([]));
    expect(document.querySelector(".dupfinder-scan-stats")!.textContent).toBe("10 files scanned • 6 hashed • 1.2s");
  });

  it("keeps the newest local copy, never ticks a network file, and counts the selection", async () => {
    await scanned(threeCopies());
    expect(checkbox("C:\\Data\\b.bin").checked).toBe(false);
    expect(checkbox("C:\\Data\\a.bin").checked).toBe(true);
    expect(checkbox("C:\\Data\\c.bin").checked).toBe(true);
    expect(checkbox("\\\\nas\\share\\x.bin").disabled).toBe(true);
    expect(checkbox("\\\\nas\\share\\x.bin").checked).toBe(false);
    // The only local copy of g2 is kept.
    expect(checkbox("C:\\Data\\y.bin").checked).toBe(false);
    expect(document.querySelector(".dupfinder-footer span")!.textContent).toBe("2 files selected • 4 KB to reclaim");
    fireEvent.click(button("Oldest"));
    expect([checkbox("C:\\Data\\a.bin").checked, checkbox("C:\\Data\\b.bin").checked]).toEqual([false, true]);
    fireEvent.click(screen.getAllByRole("button", { name: "Keep newest" })[0]!);
    expect([checkbox("C:\\Data\\a.bin").checked, checkbox("C:\\Data\\b.bin").checked]).toEqual([true, false]);
    fireEvent.click(checkbox("C:\\Data\\a.bin"));
    expect(document.querySelector(".dupfinder-footer span")!.textContent).toBe("1 file selected • 2 KB to reclaim");
  });

  it("never lets every local copy of a group be ticked, and the confirm counts the copies that stay", async () => {
    const { calls } = await scanned(threeCopies(), {
      duplicate_finder_delete: async () => ({ deleted: [], refused: [], errors: [], bytesFreed: 0 }),
    });
    // g1 keeps b.bin; its box cannot be ticked while a.bin and c.bin are.
    expect(checkbox("C:\\Data\\b.bin").disabled).toBe(true);
    fireEvent.click(checkbox("C:\\Data\\b.bin"));
    expect(checkbox("C:\\Data\\b.bin").checked).toBe(false);
    // The one local copy of g2 beside a network copy can never be ticked.
    expect(checkbox("C:\\Data\\y.bin").disabled).toBe(true);
    fireEvent.click(checkbox("C:\\Data\\y.bin"));
    expect(checkbox("C:\\Data\\y.bin").checked).toBe(false);
    fireEvent.click(checkbox("C:\\Data\\a.bin"));
    expect(checkbox("C:\\Data\\b.bin").disabled).toBe(false);
    fireEvent.click(checkbox("C:\\Data\\b.bin"));
    expect(checkbox("C:\\Data\\a.bin").disabled).toBe(true);
    fireEvent.click(button("Send selected to Recycle Bin"));
    await settle();
    expect(document.querySelector(".confirm-message")!.textContent).toBe(
      "2 files will be moved to the Recycle Bin (4 KB reclaimed). 1 copy stays on disk.",
    );
    fireEvent.click(button("Recycle"));
    await settle();
    expect(calls("duplicate_finder_delete")[0]!.targets).toEqual([
      { path: "C:\\Data\\b.bin", expectedSize: 2048, expectedModified: 300 },
      { path: "C:\\Data\\c.bin", expectedSize: 2048, expectedModified: 200 },
    ]);
  });

  it("collapses a group of more than four files", async () => {
    const files = [1, 2, 3, 4, 5].map((n) => dupFile(`C:\\Data\\f${n}`, n));
    await scanned(dupResult([dupGroup("big", files)]));
    expect(document.querySelectorAll(".dupfinder-file")).toHaveLength(0);
    fireEvent.click(button("Expand group"));
    expect(document.querySelectorAll(".dupfinder-file")).toHaveLength(5);
    expect(button("Collapse group").textContent).toBe("▾5 copies of 2 KB each");
  });

  it("recycles after the confirm, counts the refused file and keeps it in its group", async () => {
    const report: DeleteReport = {
      deleted: ["C:\\Data\\a.bin", "C:\\Data\\c.bin"],
      refused: [],
      errors: [],
      bytesFreed: 4096,
    };
    const threeSelected = dupResult([
      dupGroup("g1", [
        dupFile("C:\\Data\\a.bin", 100),
        dupFile("C:\\Data\\b.bin", 50),
        dupFile("C:\\Data\\c.bin", 200),
        dupFile("C:\\Data\\d.bin", 300),
      ]),
    ]);
    const { calls } = await scanned(threeSelected, {
      duplicate_finder_delete: async () => ({
        ...report,
        refused: [{ path: "C:\\Data\\b.bin", reason: "file modified since scan" }],
      }),
    });
    fireEvent.click(button("Send selected to Recycle Bin"));
    await settle();
    expect(document.querySelector(".confirm-title")!.textContent).toBe("Send selected duplicates to Recycle Bin?");
    expect(document.querySelector(".confirm-message")!.textContent).toBe(
      "3 files will be moved to the Recycle Bin (6 KB reclaimed). 1 copy stays on disk.",
    );
    fireEvent.click(button("Recycle"));
    await settle();
    expect(calls("duplicate_finder_delete")[0]!.targets).toEqual([
      { path: "C:\\Data\\a.bin", expectedSize: 2048, expectedModified: 100 },
      { path: "C:\\Data\\b.bin", expectedSize: 2048, expectedModified: 50 },
      { path: "C:\\Data\\c.bin", expectedSize: 2048, expectedModified: 200 },
    ]);
    expect(toastTexts()).toContainEqual(["toast-error", "Recycled 2, 1 failed (see results)."]);
    expect([...document.querySelectorAll(".dupfinder-file-path")].map((p) => p.textContent)).toEqual([
      "C:\\Data\\b.bin",
      "C:\\Data\\d.bin",
    ]);
    expect(button("Collapse group").textContent).toBe("▾2 copies of 2 KB each");
  });

  it("drops a group reduced to one file and toasts the freed bytes", async () => {
    await scanned(dupResult([dupGroup("g", [dupFile("C:\\Data\\a", 1), dupFile("C:\\Data\\b", 2)])]), {
      duplicate_finder_delete: async () => ({ deleted: ["C:\\Data\\a"], refused: [], errors: [], bytesFreed: 2048 }),
    });
    fireEvent.click(button("Send selected to Recycle Bin"));
    await settle();
    fireEvent.click(button("Recycle"));
    await settle();
    expect(toastTexts()).toContainEqual(["toast-success", "Recycled 1 file • 2 KB freed."]);
    expect(document.querySelector(".dupfinder-group")).toBeNull();
    expect(screen.getByText("No duplicates found")).toBeTruthy();
  });

  it("sends nothing when the confirm is declined, and keeps the result when the command fails", async () => {
    const { calls } = await scanned(threeCopies(), { duplicate_finder_delete: () => Promise.reject("worker gone") });
    fireEvent.click(button("Send selected to Recycle Bin"));
    await settle();
    fireEvent.click(button("Cancel"));
    await settle();
    expect(calls("duplicate_finder_delete")).toHaveLength(0);
    fireEvent.click(button("Send selected to Recycle Bin"));
    await settle();
    fireEvent.click(button("Recycle"));
    await settle();
    expect(toastTexts()).toContainEqual(["toast-error", "Delete failed: worker gone"]);
    expect(document.querySelectorAll(".dupfinder-group")).toHaveLength(2);
  });

  it("shows a file through the scanned roots, and tells a refusal", async () => {
    const { calls } = await scanned(threeCopies(), {
      reveal_scanned_path: () => Promise.reject("path outside scanned roots"),
    });
    fireEvent.click(screen.getAllByRole("button", { name: "Show in Explorer" })[0]!);
    await settle();
    expect(calls("reveal_scanned_path")).toEqual([{ path: "C:\\Data\\a.bin", scanRoots: ["C:\\Data"] }]);
    expect(toastTexts()).toContainEqual(["toast-error", "Could not open: path outside scanned roots"]);
  });
});
