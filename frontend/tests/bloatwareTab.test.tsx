import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import { pageDataCache } from "../bridge/pageDataCache";
import { resetElevationAnswer } from "../components/ElevationBanner";
import { BLOATWARE_CACHE_KEY, BloatwareTab } from "../screens/uninstall/BloatwareTab";
import {
  groupBloatware,
  removalConfirmMessage,
  removalConfirmTitle,
  type BloatwareEntry,
} from "../screens/uninstall/bloatwareRules";
import { mountScreen, settle, toastTexts, type CommandAnswer } from "./screenHarness";
import { deferred } from "./scanFixtures";

const entry = (id: string, fields: Partial<BloatwareEntry> = {}): BloatwareEntry => ({
  id,
  displayName: `App ${id}`,
  category: "Microsoft",
  kind: "appx",
  identifier: `${id}_x`,
  aggressiveness: "conservative",
  installed: true,
  sizeBytes: 0,
  description: `About ${id}`,
  ...fields,
});

const mount = (answers: Record<string, CommandAnswer>) => mountScreen(<BloatwareTab />, answers);

const toasts = toastTexts;
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const checkbox = (displayName: string) =>
  [...document.querySelectorAll<HTMLLabelElement>(".bloat-row")]
    .find((row) => row.querySelector(".bloat-row-name")!.textContent!.startsWith(displayName))!
    .querySelector("input") as HTMLInputElement;
const checked = () =>
  [...document.querySelectorAll<HTMLLabelElement>(".bloat-row")]
    .filter((row) => row.querySelector("input")!.checked)
    .map((row) => row.querySelector(".bloat-row-name")!.textContent);
const answerConfirm = async (label: string) => {
  fireEvent.click(screen.getByRole("button", { name: label }));
  await settle();
};

beforeEach(() => {
  pageDataCache.setData(BLOATWARE_CACHE_KEY, null);
  resetElevationAnswer();
});

describe("bloatware rules", () => {
  it("lists at most twelve names in the confirmation", () => {
    const cases: Array<[string, number, string]> = [
      ["one target, singular title", 1, "Remove 1 bloatware item?"],
      ["twelve targets, no tail line", 12, "Remove 12 bloatware items?"],
      ["thirteen targets, one more", 13, "Remove 13 bloatware items?"],
    ];
    for (const [rule, n, title] of cases) {
      const targets = Array.from({ length: n }, (_, i) => entry(`a${i + 1}`));
      const lines = removalConfirmMessage(targets, "balanced").split("\n");
      expect(removalConfirmTitle(n), rule).toBe(title);
      expect(lines[0], rule).toBe("Profile: Balanced");
      expect(lines.filter((l) => l.startsWith("• ")), rule).toEqual(
        targets.slice(0, 12).map((t) => `• ${t.displayName}`),
      );
      expect(lines.slice(-3), rule).toEqual([
        n > 12 ? `…and ${n - 12} more` : `• App a${n}`,
        "",
        "Appx removals require elevation (you'll be prompted).",
      ]);
    }
  });

  it("groups by first occurrence of the category, names in locale order", () => {
    const groups = groupBloatware([
      entry("z", { category: "OEM HP", displayName: "Zeta" }),
      entry("b", { displayName: "beta" }),
      entry("a", { category: "OEM HP", displayName: "Alpha" }),
      entry("c", { displayName: "Ärger" }),
    ]);
    expect(groups.map((g) => [g.category, g.entries.map((e) => e.displayName)])).toEqual([
      ["OEM HP", ["Alpha", "Zeta"]],
      ["Microsoft", ["Ärger", "beta"]],
    ]);
  });
});

describe("BloatwareTab", () => {
  it("rebuilds the selection from the profile, dropping manual picks", async () => {
    const list = [
      entry("c1", { displayName: "Cons" }),
      entry("b1", { displayName: "Bal", aggressiveness: "balanced" }),
      entry("g1", { displayName: "Agg", aggressiveness: "aggressive" }),
      entry("n1", { displayName: "Absent", installed: false }),
      entry("u1", { displayName: "Unranked", aggressiveness: "extreme" }),
    ];
    mount({ list_bloatware: async () => list });
    await settle();
    expect(checked()).toEqual(["Cons"]);
    expect(checkbox("Absent").disabled).toBe(true);
    expect(button(/Remove Selected/).textContent).toBe("▶ Remove Selected (1)");

    fireEvent.click(button(/^Balanced/));
    expect(checked().sort()).toEqual(["Bal", "Cons"]);
    fireEvent.click(checkbox("Bal"));
    fireEvent.click(checkbox("Agg"));
    fireEvent.click(checkbox("Unranked"));
    expect(checked().sort()).toEqual(["Agg", "Cons", "Unranked"]);
    expect(document.querySelectorAll(".bloat-row .pill")).not.toHaveLength(0);

    fireEvent.click(button(/^Conservative/));
    expect(checked()).toEqual(["Cons"]);
    expect(button(/Remove Selected/).textContent).toBe("▶ Remove Selected (1)");
    const outside = [...document.querySelectorAll(".bloat-row")]
      .filter((row) => row.textContent!.includes("outside profile"))
      .map((row) => row.querySelector(".bloat-row-name")!.textContent);
    expect(outside.sort()).toEqual(["Agg", "Bal", "Unranked"]);
  });

  it("with nothing installed offers nothing to remove", async () => {
    mount({ list_bloatware: async () => [entry("n1", { installed: false })] });
    await settle();
    expect(button(/Remove Selected/).disabled).toBe(true);
    expect(document.querySelector(".bloat-row.muted-row .bloat-row-name")!.textContent).toBe("App n1 (not installed)");
  });

  it("shows thirteen targets as twelve names and one more", async () => {
    const list = Array.from({ length: 13 }, (_, i) => entry(`a${i + 1}`));
    mount({ list_bloatware: async () => list });
    await settle();
    fireEvent.click(button("▶ Remove Selected (13)"));
    await settle();
    expect(screen.getByRole("alertdialog").querySelector(".confirm-title")!.textContent).toBe(
      "Remove 13 bloatware items?",
    );
    const message = screen.getByRole("alertdialog").querySelector(".confirm-message")!.textContent!;
    expect(message).toContain("• App a12\n…and 1 more\n\n");
    expect(message).not.toContain("App a13");
    await answerConfirm("Cancel");
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("removes the Store batch first, then the rest one by one, and reloads", async () => {
    const list = [
      entry("s1", { displayName: "Store One" }),
      entry("w1", { displayName: "Maker One", kind: "winget", category: "OEM HP" }),
      entry("s2", { displayName: "Store Two" }),
    ];
    const bulk = deferred<unknown>();
    const { calls } = mount({
      list_bloatware: async () => list,
      remove_bloatware_bulk: () => bulk.promise,
      remove_bloatware: async (args) => ({ id: args.id, ok: true, message: "Uninstaller launched" }),
    });
    await settle();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    fireEvent.click(button("▶ Remove Selected (3)"));
    await settle();
    await answerConfirm("Remove");
    expect(screen.getByRole("alertdialog").querySelector(".confirm-title")!.textContent).toBe(
      "Create restore point?",
    );
    await answerConfirm("Skip");
    expect(calls("remove_bloatware_bulk")).toEqual([{ ids: ["s1", "s2"] }]);
    expect(button("Removing 2 Microsoft Store apps…").disabled).toBe(true);
    expect(busyTracker.isBusy("uninstall")).toBe(true);
    expect(calls("remove_bloatware")).toEqual([]);

    await act(async () =>
      bulk.resolve([
        { id: "s1", ok: false, message: "ERR: denied" },
        { id: "s2", ok: false, message: "ERR: denied" },
      ]),
    );
    expect(calls("remove_bloatware")).toEqual([{ id: "w1" }]);
    expect(toasts()).toContainEqual(["toast-error", "1/3 removed"]);
    expect(warn).toHaveBeenCalledWith("bloatware s1 failed:", "ERR: denied");
    expect(busyTracker.isBusy("uninstall")).toBe(false);
    expect(calls("list_bloatware")).toHaveLength(2);
    expect(button(/Remove Selected/)).toBeTruthy();
    warn.mockRestore();
  });

  it("after Abort skips the programs not yet started", async () => {
    const list = [
      entry("s1"),
      entry("w1", { kind: "winget", category: "OEM Dell" }),
      entry("w2", { kind: "winget", category: "OEM Dell" }),
    ];
    const bulk = deferred<unknown>();
    const { calls } = mount({
      list_bloatware: async () => list,
      remove_bloatware_bulk: () => bulk.promise,
      remove_bloatware: async (args) => ({ id: args.id, ok: true, message: "Uninstaller launched" }),
      cancel_bloatware_bulk: async () => true,
    });
    await settle();
    fireEvent.click(button("▶ Remove Selected (3)"));
    await settle();
    await answerConfirm("Remove");
    await answerConfirm("Skip");
    expect(button("Removing App s1…")).toBeTruthy();
    fireEvent.click(button("✕ Abort"));
    await settle();
    expect(calls("cancel_bloatware_bulk")).toEqual([{}]);
    expect(toasts()).toContainEqual(["toast-success", "Aborting bloatware removal…"]);

    await act(async () => bulk.resolve([{ id: "s1", ok: true, message: "Removed" }]));
    expect(calls("remove_bloatware")).toEqual([]);
    expect(toasts()).toContainEqual(["toast-error", "1/3 removed"]);
    expect(busyTracker.isBusy("uninstall")).toBe(false);
  });

  it("tells a failed load once", async () => {
    let fail = true;
    mount({
      list_bloatware: async () => {
        if (fail) throw "Get-AppxPackage failed";
        return [];
      },
    });
    await settle();
    await settle();
    expect(toasts()).toEqual([["toast-error", "Failed: Get-AppxPackage failed"]]);
    fail = false;
  });
});
