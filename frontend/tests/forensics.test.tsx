import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import { ForensicsPage } from "../screens/forensics/ForensicsPage";
import { ArtifactBrowser } from "../screens/forensics/ArtifactBrowser";
import { artifactDescription, artifactTitle, groupArtifacts } from "../screens/forensics/artifactCatalog";
import type { ArtifactInfo, RecordWire, Wire } from "../screens/forensics/forensicTypes";
import { fieldValueText, whenText } from "../screens/forensics/recordText";
import { storageKeys } from "../state/storageKeys";
import { deferred } from "./scanFixtures";
import { mountScreen, settle, toastTexts, type CommandAnswer } from "./screenHarness";

const ACK = storageKeys.forensicsFirstVisitAcked;

/** The registered collectors in registration order, as list_forensic_artifacts answers them. */
const CATALOGUE: ArtifactInfo[] = [
  ["lnk-decoder", "lnk"],
  ["autoruns-inventory", "persistence"],
  ["usb-history", "usb-device"],
  ["ads-scanner", "ads"],
  ["browser-forensics", "browser"],
  ["executed-programs", "execution"],
  ["credential-stores", "credentials"],
  ["media-players", "filesystem"],
  ["pii-scanner", "filesystem"],
  ["activity-timeline", "filesystem"],
].map(([id, category]) => ({ id: id!, category: category!, requiresAdmin: id === "executed-programs" }));


const record = (recordId: string, more: Partial<RecordWire> = {}): RecordWire => ({
  recordId,
  primary: `primary ${recordId}`,
  secondary: null,
  timelineTs: null,
  fields: [],
  ...more,
});

const page = (records: RecordWire[], stats: Partial<Wire["stats"]> = {}): Wire => ({
  records,
  stats: { scannedSources: 1, durationMs: 12, truncated: false, warnings: [], ...stats },
});

describe("catalogue rules", () => {
  it.each([
    ["executed-programs", "Executed Programs"],
    ["usb-history", "Usb History"],
    // Empty pieces between dashes are dropped, not turned into double blanks.
    ["-a--b-", "A B"],
  ])("titles %s as %s", (id, title) => {
    expect(artifactTitle(id)).toBe(title);
  });

  const shown = (list: ArtifactInfo[], filter: string) =>
    groupArtifacts(list, filter).map((g) => [g.pillar.label, g.artifacts.map((a) => a.id)]);

  it("puts every registered collector in its pillar, pillars in table order", () => {
    expect(shown(CATALOGUE, "")).toEqual([
      ["Activity & Execution", ["lnk-decoder", "executed-programs"]],
      ["Persistence", ["autoruns-inventory"]],
      ["Devices", ["usb-history"]],
      ["Browser & Web", ["browser-forensics"]],
      ["Credential Stores", ["credential-stores"]],
      ["Filesystem", ["ads-scanner", "media-players", "pii-scanner", "activity-timeline"]],
    ]);
  });

  it.each([
    ["a title with a space matches though the id has a dash", "usb history", [["Devices", ["usb-history"]]]],
    ["the filter is trimmed and lower-cased", "  LNK ", [["Activity & Execution", ["lnk-decoder"]]]],
    ["an id part matches", "scanner", [["Filesystem", ["ads-scanner", "pii-scanner"]]]],
    ["nothing matches: no pillar at all", "no such thing", []],
  ])("filters: %s", (_rule, filter, groups) => {
    expect(shown(CATALOGUE, filter)).toEqual(groups);
  });

  it("lists a category no pillar holds under Other, after every other pillar", () => {
    // Other comes first in the catalogue and after Event Logs, the last pillar of the table.
    const list = [
      { id: "shellbags", category: "shell", requiresAdmin: false },
      ...CATALOGUE,
      { id: "event-logons", category: "event-log", requiresAdmin: false },
    ];
    expect(shown(list, "").slice(-2)).toEqual([
      ["Event Logs", ["event-logons"]],
      ["Other", ["shellbags"]],
    ]);
  });

  it.each([
    ["by id", { id: "usb-history", category: "registry" }, "Removable storage history - every USB device that's been attached, with serials and timestamps."],
    ["by category", { id: "shim-cache", category: "registry" }, "Registry-backed artifact reader."],
    ["neither", { id: "shellbags", category: "shell" }, "Read-only forensic artifact."],
  ])("describes a card %s", (_rule, artifact, text) => {
    expect(artifactDescription({ ...artifact, requiresAdmin: false })).toBe(text);
  });
});

describe("record texts", () => {
  it.each([
    ["none", null, "-"],
    ["not a date: as received", "last boot", "last boot"],
    ["a date: the local date and time", "2026-03-01T10:00:00Z", new Date(Date.UTC(2026, 2, 1, 10)).toLocaleString()],
  ])("When of %s", (_rule, ts, text) => {
    expect(whenText(ts)).toBe(text);
  });

  it.each([
    ["a path unchanged", { type: "path", value: "C:\\Users\\a b\\x.lnk" }, "C:\\Users\\a b\\x.lnk"],
    ["an integer grouped", { type: "integer", value: 1234567 }, "1,234,567"],
    ["a boolean false as a word", { type: "boolean", value: false }, "false"],
    ["a boolean true as a word", { type: "boolean", value: true }, "true"],
    ["a timestamp unchanged", { type: "timestamp", value: "2026-03-01T10:00:00Z" }, "2026-03-01T10:00:00Z"],
    ["an unknown type as nothing", { type: "blob", value: "AAAA" }, ""],
  ])("field value: %s", (_rule, value, text) => {
    expect(fieldValueText(value)).toBe(text);
  });
});

function backend(read: CommandAnswer, more: Record<string, CommandAnswer> = {}): Record<string, CommandAnswer> {
  return {
    list_forensic_artifacts: async () => CATALOGUE,
    read_forensic_artifact_page: read,
    ...more,
  };
}

const card = (id: string) => document.querySelector(`[data-artifact-id="${id}"]`) as HTMLElement;
const stateLine = () => document.querySelector(".forensics-state")?.textContent ?? null;
const button = (name: string) => screen.getByRole("button", { name });

async function acknowledged(answers: Record<string, CommandAnswer>) {
  localStorage.setItem(ACK, "true");
  const mounted = mountScreen(<ArtifactBrowser />, answers);
  await settle();
  return mounted;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the notice", () => {
  it.each([
    ["nothing stored", null],
    ["another value", "yes"],
  ])("shows with %s, loads nothing, and once acknowledged stores true and loads", async (_rule, stored) => {
    if (stored !== null) localStorage.setItem(ACK, stored);
    const { calls } = mountScreen(<ArtifactBrowser />, backend(async () => page([])));
    await settle();
    expect(document.querySelector(".forensics-notice h2")?.textContent).toBe("Forensics");
    expect([...document.querySelectorAll(".forensics-notice-rules strong")].map((s) => s.textContent)).toEqual([
      "Read-only.",
      "Audited.",
      "Redacted exports.",
      "Never decrypts secrets.",
    ]);
    expect(calls("list_forensic_artifacts")).toHaveLength(0);
    fireEvent.click(button("I understand - open Forensics"));
    await settle();
    expect(localStorage.getItem(ACK)).toBe("true");
    expect(calls("list_forensic_artifacts")).toEqual([{}]);
    expect(document.querySelectorAll(".forensics-card")).toHaveLength(CATALOGUE.length);
  });

  it("shows when the storage refuses reads, and still opens when it refuses the write", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const { calls } = mountScreen(<ArtifactBrowser />, backend(async () => page([])));
    await settle();
    expect(document.querySelector(".forensics-notice")).not.toBeNull();
    fireEvent.click(button("I understand - open Forensics"));
    await settle();
    expect(calls("list_forensic_artifacts")).toHaveLength(1);
    expect(document.querySelector(".forensics-notice")).toBeNull();
  });
});

describe("the catalogue", () => {
  it("says it loads, then shows the pillars with their counts", async () => {
    const list = deferred<ArtifactInfo[]>();
    localStorage.setItem(ACK, "true");
    mountScreen(<ArtifactBrowser />, { list_forensic_artifacts: () => list.promise });
    await settle();
    expect(stateLine()).toBe("Loading artifact catalog…");
    await act(async () => list.resolve(CATALOGUE));
    expect(stateLine()).toBeNull();
    expect([...document.querySelectorAll(".forensics-category-heading")].map((h) => h.textContent)).toEqual([
      "⚡Activity & Execution2",
      "🪝Persistence1",
      "🔌Devices1",
      "🌐Browser & Web1",
      "🔐Credential Stores1",
      "📁Filesystem4",
    ]);
    const executed = card("executed-programs");
    expect(executed.querySelector(".forensics-card-title")?.textContent).toBe("Executed Programs");
    expect(executed.querySelector(".forensics-card-icon")?.textContent).toBe("⚡");
    expect(executed.querySelector(".forensics-badge-admin")?.getAttribute("title")).toBe("Requires admin to read fully");
    expect(card("lnk-decoder").querySelector(".forensics-badge-admin")).toBeNull();
  });

  it.each([
    ["a failure", () => Promise.reject("registry locked"), "Failed to load artifacts: registry locked"],
    [
      "an empty list",
      async () => [],
      "No forensic artifacts are currently registered. The Tier 1 modules land progressively across v0.2.0 - keep an eye on the changelog.",
    ],
  ])("shows %s in the state line", async (_rule, answer, text) => {
    await acknowledged({ list_forensic_artifacts: answer });
    expect(stateLine()).toBe(text);
    expect(document.querySelector(".forensics-grid")).toBeNull();
  });

  it("shows an empty grid and no state line when the filter matches nothing", async () => {
    await acknowledged(backend(async () => page([])));
    fireEvent.change(screen.getByPlaceholderText("Filter artifacts…"), { target: { value: "no such thing" } });
    expect(document.querySelector(".forensics-grid")?.children).toHaveLength(0);
    expect(stateLine()).toBeNull();
  });
});

describe("reading a collector", () => {
  it("sends the one request, marks the hub busy while it reads, and shows the page", async () => {
    const answer = deferred<Wire>();
    const { calls } = await acknowledged(backend(() => answer.promise));
    fireEvent.click(card("lnk-decoder").querySelector(".forensics-card-run")!);
    expect(calls("read_forensic_artifact_page")).toEqual([
      {
        request: {
          artifactId: "lnk-decoder",
          query: { includeUndated: true },
          limits: { maxRecords: 5000, timeoutMs: 30000 },
        },
      },
    ]);
    expect(card("lnk-decoder").querySelector(".forensics-card-results")?.textContent).toContain("Scanning…");
    expect(busyTracker.isBusy("forensics-hub")).toBe(true);
    await act(async () =>
      answer.resolve(
        page(
          [
            record("a", {
              primary: "Report.docx",
              secondary: "C:\\Docs\\Report.docx",
              timelineTs: "when the disk spun up",
              fields: [
                { key: "target", value: { type: "path", value: "C:\\Docs\\Report.docx" }, redaction: "user-text" },
                { key: "size", value: { type: "integer", value: 20480 }, redaction: "public" },
                { key: "hidden", value: { type: "boolean", value: false }, redaction: "public" },
              ],
            }),
            record("b"),
          ],
          { scannedSources: 2, durationMs: 7, truncated: true, warnings: ["one.lnk: bad header", "two.lnk: empty"] },
        ),
      ),
    );
    expect(busyTracker.isBusy("forensics-hub")).toBe(false);
    const results = card("lnk-decoder").querySelector(".forensics-card-results")!;
    expect(results.querySelector(".forensics-stats")?.textContent).toBe(
      "2 records2 sources scanned7 mstruncated2 warnings↻ Re-scan",
    );
    expect(results.querySelectorAll(".forensics-badge-warn")[1]?.getAttribute("title")).toBe(
      "one.lnk: bad header\ntwo.lnk: empty",
    );
    expect(results.querySelector(".forensics-warnings summary")?.textContent).toBe("2 warnings");
    const rows = () => [...results.querySelectorAll(".forensics-row")].map((r) => [...r.children].map((c) => c.textContent));
    expect(rows()).toEqual([
      ["when the disk spun up", "Report.docx", "C:\\Docs\\Report.docx", "3 ▸"],
      ["-", "primary b", "-", "0 ▸"],
    ]);
    fireEvent.click(results.querySelector(".forensics-row")!);
    expect(rows()[0]![3]).toBe("3 ▾");
    const terms = [...results.querySelectorAll(".forensics-row-expanded dt")].map((dt) => dt.textContent);
    expect(terms).toEqual(["targetuser-text", "sizepublic", "hiddenpublic"]);
    expect(results.querySelector(".forensics-tier-user-text")?.getAttribute("title")).toBe("Redaction tier: user-text");
    expect([...results.querySelectorAll(".forensics-row-expanded dd code")].map((c) => c.textContent)).toEqual([
      "C:\\Docs\\Report.docx",
      "20,480",
      "false",
    ]);
    // Only the path field has the two buttons; clicks inside the results leave the card open.
    expect(results.querySelectorAll(".forensics-path-btn")).toHaveLength(2);
    expect(results.querySelector(".forensics-card-results-note")?.textContent).toBe(
      "Read-only view. Each scan is recorded to the forensic audit log.",
    );
    fireEvent.click(results.querySelector(".forensics-row")!);
    expect(results.querySelector(".forensics-row-expanded")).toBeNull();
  });

  it("stores only the newest read: a second card opened while the first reads shows only its own answer", async () => {
    const answers = new Map<string, ReturnType<typeof deferred<Wire>>>();
    await acknowledged(
      backend((args) => {
        const d = deferred<Wire>();
        answers.set((args.request as { artifactId: string }).artifactId, d);
        return d.promise;
      }),
    );
    fireEvent.click(card("lnk-decoder"));
    fireEvent.click(card("usb-history").querySelector(".forensics-card-run")!);
    expect(card("lnk-decoder").classList.contains("forensics-card-active")).toBe(false);
    await act(async () => answers.get("lnk-decoder")!.resolve(page([record("old", { primary: "from lnk" })])));
    expect(card("usb-history").textContent).toContain("Scanning…");
    expect(document.body.textContent).not.toContain("from lnk");
    // The first read's mark is released though its answer was dropped.
    expect(busyTracker.isBusy("forensics-hub")).toBe(true);
    await act(async () => answers.get("usb-history")!.resolve(page([record("new", { primary: "SanDisk" })])));
    expect([...document.querySelectorAll(".forensics-primary")].map((c) => c.textContent)).toEqual(["SanDisk"]);
    expect(busyTracker.isBusy("forensics-hub")).toBe(false);
  });

  it("shows a failure with the back-end's text and no re-scan; closing and running again reads anew", async () => {
    let n = 0;
    const { calls } = await acknowledged(
      backend(async () => {
        n += 1;
        if (n === 1) throw "invalid request: limits.max_records must be > 0";
        return page([]);
      }),
    );
    fireEvent.click(card("executed-programs"));
    await settle();
    const results = () => card("executed-programs").querySelector(".forensics-card-results");
    expect(results()?.querySelector(".forensics-state-error")?.textContent).toBe(
      "Scan failed: invalid request: limits.max_records must be > 0",
    );
    expect(screen.queryByRole("button", { name: "↻ Re-scan" })).toBeNull();
    fireEvent.click(button("Collapse"));
    expect(results()).toBeNull();
    fireEvent.click(card("executed-programs").querySelector(".forensics-card-run")!);
    await settle();
    expect(results()?.textContent).toContain(
      "No records found. This is normal for clean systems or empty source locations.",
    );
    fireEvent.click(button("↻ Re-scan"));
    await settle();
    expect(calls("read_forensic_artifact_page")).toHaveLength(3);
  });

  const withPath = () =>
    page([
      record("a", {
        fields: [{ key: "target", value: { type: "path", value: "C:\\Docs\\a.txt" }, redaction: "user-text" }],
      }),
    ]);

  async function openPathRow(answers: Record<string, CommandAnswer>) {
    const mounted = await acknowledged(backend(async () => withPath(), answers));
    fireEvent.click(card("lnk-decoder"));
    await settle();
    fireEvent.click(document.querySelector(".forensics-row")!);
    return mounted;
  }

  it("reveals a path through reveal_path and keeps a failure in the console", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { calls } = await openPathRow({ reveal_path: () => Promise.reject("no explorer") });
    fireEvent.click(button("Reveal in Explorer"));
    await settle();
    expect(calls("reveal_path")).toEqual([{ path: "C:\\Docs\\a.txt" }]);
    expect(warn).toHaveBeenCalledWith("reveal_path failed", "no explorer");
    expect(toastTexts()).toEqual([]);
    expect(document.querySelector(".forensics-row-expanded")).not.toBeNull();
  });

  it.each([
    ["the clipboard takes it", true],
    ["the clipboard refuses: the hidden text area copies it", false],
  ])("copies a path silently: %s", async (_rule, clipboardWorks) => {
    const writeText = vi.fn(() => (clipboardWorks ? Promise.resolve() : Promise.reject(new Error("denied"))));
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    const copied: string[] = [];
    document.execCommand = vi.fn(() => {
      const area = document.querySelector("textarea");
      // What the document would copy: the selected text of the text area.
      copied.push(area ? area.value.slice(area.selectionStart, area.selectionEnd) : "");
      return true;
    });
    await openPathRow({});
    fireEvent.click(button("Copy path to clipboard"));
    await settle();
    expect(writeText).toHaveBeenCalledWith("C:\\Docs\\a.txt");
    expect(copied).toEqual(clipboardWorks ? [] : ["C:\\Docs\\a.txt"]);
    expect(document.querySelector("textarea")).toBeNull();
    expect(toastTexts()).toEqual([]);
    vi.unstubAllGlobals();
  });
});

describe("the hub", () => {
  it.each([
    [null, "Artifacts", "Read-only inspection of Windows activity, persistence, and execution artifacts."],
    ["artifacts", "Artifacts", "Read-only inspection of Windows activity, persistence, and execution artifacts."],
    ["drift", "Drift", "Snapshot what's installed and running, then see what changed since."],
  ])("opens on tab %s as %s with its subtitle, and remembers a chosen tab", async (tab, label, subtitle) => {
    mountScreen(<ForensicsPage tab={tab} />, {});
    await settle();
    expect(document.querySelector(".page-title")?.textContent).toBe("🔬Forensics");
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe(`${label === "Artifacts" ? "🔬" : "📸"}${label}`);
    expect(document.querySelector(".page-subtitle")?.textContent).toBe(subtitle);
    fireEvent.click(screen.getByRole("tab", { name: /Drift/ }));
    expect(localStorage.getItem("corvantix:tab:forensics")).toBe("drift");
  });

  it("drops a read that answers after the tab was left, and releases its busy mark", async () => {
    const answer = deferred<Wire>();
    localStorage.setItem(ACK, "true");
    mountScreen(<ForensicsPage tab={null} />, backend(() => answer.promise, { drift_list_snapshots: async () => [] }));
    await settle();
    fireEvent.click(card("lnk-decoder"));
    fireEvent.click(screen.getByRole("tab", { name: /Drift/ }));
    await act(async () => answer.resolve(page([record("late", { primary: "late answer" })])));
    expect(busyTracker.isBusy("forensics-hub")).toBe(false);
    fireEvent.click(screen.getByRole("tab", { name: /Artifacts/ }));
    await settle();
    expect(document.querySelector(".forensics-card-active")).toBeNull();
    expect(document.body.textContent).not.toContain("late answer");
  });
});
