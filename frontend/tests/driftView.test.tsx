import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import { pageDataCache } from "../bridge/pageDataCache";
import { DriftDiffSection } from "../screens/forensics/DriftDiffSection";
import { choosePair, comparable, snapshotTimeText, type DriftPair } from "../screens/forensics/driftRules";
import { DRIFT_CACHE_KEY, DriftView } from "../screens/forensics/DriftView";
import type { DriftDiff, DriftSnapshotSummary } from "../screens/forensics/forensicTypes";
import { deferred } from "./scanFixtures";
import { mountScreen, settle, toastTexts, type CommandAnswer } from "./screenHarness";

const snap = (file: string, timestamp = "2026-03-01T10:00:00Z"): DriftSnapshotSummary => ({
  timestamp,
  file,
  apps: 3,
  startup: 2,
  services: 0,
  tasks: 0,
  drivers: 1,
});

const EMPTY_DIFF: DriftDiff = {
  appsAdded: [],
  appsRemoved: [],
  startupAdded: [],
  startupRemoved: [],
  servicesAdded: [],
  servicesRemoved: [],
  tasksAdded: [],
  tasksRemoved: [],
  driversAdded: [],
  driversRemoved: [],
};


afterEach(async () => {
  // A fresh key for the next test: no data, no standing error.
  await pageDataCache.load(DRIFT_CACHE_KEY, async () => null);
});

describe("drift pair rules", () => {
  const list = [snap("c.json"), snap("b.json"), snap("a.json")];
  const pair = (before: string | null, after: string | null): DriftPair => ({ before, after });

  it.each([
    ["none: both unset", [], pair("a.json", "b.json"), pair(null, null)],
    ["one: only after", [snap("a.json")], pair(null, null), pair(null, "a.json")],
    ["two or more at first: the two newest", list, pair(null, null), pair("b.json", "c.json")],
    ["a listed pair stays", list, pair("a.json", "c.json"), pair("a.json", "c.json")],
    ["a pair with a file gone: the two newest", list, pair("gone.json", "c.json"), pair("b.json", "c.json")],
    ["the same file twice stays chosen", list, pair("a.json", "a.json"), pair("a.json", "a.json")],
  ])("%s", (_rule, snapshots, chosen, expected) => {
    expect(choosePair(snapshots, chosen)).toEqual(expected);
  });

  it.each([
    [pair("a.json", "b.json"), true],
    [pair("a.json", "a.json"), false],
    [pair(null, "a.json"), false],
  ])("compares %o: %s", (chosen, expected) => {
    expect(comparable(chosen)).toBe(expected);
  });

  it("shows a stamp without its T and Z", () => {
    expect(snapshotTimeText("2026-03-01T10:00:05Z")).toBe("2026-03-01 10:00:05");
  });
});

describe("DriftDiffSection", () => {
  it("shows nothing when both lists are empty", () => {
    const { container } = render(<DriftDiffSection title="Apps" added={[]} removed={[]} />);
    expect(container.innerHTML).toBe("");
  });

  it.each([
    ["only added", ["Zoom|6.3|"], [], ["+1 added"]],
    ["only removed", [], ["Skype|8.1|", "Teams|1|"], ["\u22122 removed"]],
    ["both", ["Zoom|6.3|"], ["Skype|8.1|"], ["+1 added", "\u22121 removed"]],
  ])("counts %s in its pills and lists the lines", (_rule, added, removed, pills) => {
    render(<DriftDiffSection title="Apps" added={added} removed={removed} />);
    expect([...document.querySelectorAll(".section-meta .pill")].map((p) => p.textContent)).toEqual(pills);
    expect([...document.querySelectorAll(".drift-line.added")].map((l) => l.textContent)).toEqual(
      added.map((a) => `+ ${a}`),
    );
    expect([...document.querySelectorAll(".drift-line.removed")].map((l) => l.textContent)).toEqual(
      removed.map((r) => `\u2212 ${r}`),
    );
  });
});

const sectionTitles = () => [...document.querySelectorAll(".section-title")].map((t) => t.textContent);
const rowOf = (file: string) => document.querySelector(`.drift-row[data-file="${file}"]`) as HTMLElement;
const radio = (file: string, group: "before" | "after") =>
  within(rowOf(file)).getByRole("radio", { name: group }) as HTMLInputElement;

describe("the Drift tab", () => {
  it("without the drift commands shows the cache's failure and the empty state", async () => {
    mountScreen(<DriftView />, {});
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Failed: Command drift_list_snapshots not found"]]);
    expect(screen.getByText("No snapshots yet")).toBeTruthy();
    expect(screen.getByText("Take a snapshot now to start tracking drift over time.")).toBeTruthy();
  });

  it("compares the two newest at first, hides empty sections, and hides the diff for one snapshot twice", async () => {
    const { calls } = mountScreen(<DriftView />, {
      drift_list_snapshots: async () => [snap("snap-2.json", "2026-03-02T09:30:00Z"), snap("snap-1.json")],
      drift_diff: async () => ({ ...EMPTY_DIFF, appsAdded: ["Zoom|6.3|"], driversRemoved: ["oem1.inf|x|"] }),
    });
    await settle();
    expect(rowOf("snap-2.json").firstElementChild?.textContent).toBe("2026-03-02 09:30:00");
    expect(calls("drift_diff")).toEqual([{ beforeFile: "snap-1.json", afterFile: "snap-2.json" }]);
    expect(radio("snap-1.json", "before").checked).toBe(true);
    expect(radio("snap-2.json", "after").checked).toBe(true);
    expect(sectionTitles()).toEqual(["Snapshots", "Apps", "Drivers"]);
    fireEvent.click(radio("snap-2.json", "before"));
    await settle();
    expect(calls("drift_diff")).toHaveLength(1);
    expect(sectionTitles()).toEqual(["Snapshots"]);
  });

  it("runs no comparison with one snapshot", async () => {
    const { calls } = mountScreen(<DriftView />, { drift_list_snapshots: async () => [snap("only.json")] });
    await settle();
    expect(radio("only.json", "after").checked).toBe(true);
    expect(radio("only.json", "before").checked).toBe(false);
    expect(calls("drift_diff")).toEqual([]);
  });

  it("drops a comparison that answers after the pair changed, keeping the old diff until the new one", async () => {
    const answers: Array<ReturnType<typeof deferred<DriftDiff>>> = [];
    mountScreen(<DriftView />, {
      drift_list_snapshots: async () => [snap("c.json"), snap("b.json"), snap("a.json")],
      drift_diff: () => {
        answers.push(deferred<DriftDiff>());
        return answers.at(-1)!.promise;
      },
    });
    await settle();
    expect(screen.getByText("Comparing…")).toBeTruthy();
    await act(async () => answers[0]!.resolve({ ...EMPTY_DIFF, appsAdded: ["first"] }));
    expect(sectionTitles()).toEqual(["Snapshots", "Apps"]);
    fireEvent.click(radio("a.json", "before"));
    fireEvent.click(radio("b.json", "after"));
    await settle();
    expect(answers).toHaveLength(3);
    await act(async () => answers[1]!.resolve({ ...EMPTY_DIFF, startupAdded: ["late"] }));
    // The late answer is dropped; the first diff stays while the newest comparison runs.
    expect(sectionTitles()).toEqual(["Snapshots", "Apps"]);
    expect(screen.getByText("Comparing…")).toBeTruthy();
    await act(async () => answers[2]!.resolve({ ...EMPTY_DIFF, tasksRemoved: ["newest"] }));
    expect(sectionTitles()).toEqual(["Snapshots", "Scheduled Tasks"]);
    expect(screen.queryByText("Comparing…")).toBeNull();
  });

  it("toasts a failed comparison and keeps the list", async () => {
    mountScreen(<DriftView />, {
      drift_list_snapshots: async () => [snap("b.json"), snap("a.json")],
      drift_diff: () => Promise.reject(new Error("snapshot unreadable")),
    });
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Diff failed: snapshot unreadable"]]);
    expect(document.querySelectorAll(".drift-row:not(.drift-head)")).toHaveLength(2);
  });

  it("captures a snapshot: busy and disabled while it runs, then a toast and the list again", async () => {
    const capture = deferred<DriftSnapshotSummary>();
    let listed = [snap("a.json")];
    const { calls } = mountScreen(<DriftView />, {
      drift_list_snapshots: async () => listed,
      drift_take_snapshot: () => capture.promise,
      drift_diff: async () => EMPTY_DIFF,
    });
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Take snapshot" }));
    const button = screen.getByRole("button", { name: "Capturing…" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(busyTracker.isBusy("forensics-hub")).toBe(true);
    listed = [snap("b.json"), snap("a.json")];
    await act(async () => capture.resolve(snap("b.json")));
    await settle();
    expect(busyTracker.isBusy("forensics-hub")).toBe(false);
    expect(toastTexts()).toEqual([["toast-success", "Snapshot captured"]]);
    expect(calls("drift_list_snapshots")).toHaveLength(2);
    expect(calls("drift_diff")).toEqual([{ beforeFile: "a.json", afterFile: "b.json" }]);
  });

  const deleteAnswers: Array<[string, CommandAnswer, Array<[string, string]>]> = [
    ["true: deleted", async () => true, [["toast-success", "Snapshot deleted"]]],
    ["false: not deleted", async () => false, [["toast-error", "Snapshot could not be deleted"]]],
    ["a rejected call", () => Promise.reject(new Error("busy")), [["toast-error", "Failed: busy"]]],
  ];
  it.each(deleteAnswers)("deletes after a destructive confirmation; an answer %s", async (_rule, answer, toasts) => {
    const { calls } = mountScreen(<DriftView />, {
      drift_list_snapshots: async () => [snap("a.json")],
      drift_delete_snapshot: answer,
    });
    await settle();
    fireEvent.click(within(rowOf("a.json")).getByRole("button", { name: "Delete" }));
    await settle();
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.textContent).toContain('Delete the drift snapshot "a.json"? This cannot be undone.');
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    await settle();
    expect(calls("drift_delete_snapshot")).toEqual([{ file: "a.json" }]);
    expect(toastTexts()).toEqual(toasts);
    expect(calls("drift_list_snapshots")).toHaveLength(2);
  });

  it("deletes nothing when the confirmation is cancelled", async () => {
    const { calls } = mountScreen(<DriftView />, { drift_list_snapshots: async () => [snap("a.json")] });
    await settle();
    fireEvent.click(within(rowOf("a.json")).getByRole("button", { name: "Delete" }));
    await settle();
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Cancel" }));
    await settle();
    expect(calls("drift_delete_snapshot")).toEqual([]);
    expect(calls("drift_list_snapshots")).toHaveLength(1);
  });
});
