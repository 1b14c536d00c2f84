import { describe, expect, it } from "vitest";
import type { DeleteResult, ScanItem } from "../bridge/types";
import {
  cleanConfirmation,
  cleanOutcome,
  groupResult,
  groupTick,
  isSizeless,
  itemRow,
  planClean,
  summaryParts,
  toggleGroup,
} from "../screens/runner/resultGroups";
import { scanItem, scanResult } from "./scanFixtures";

const NOW = Date.parse("2026-03-15T12:00:00Z");
const DAY = 86_400_000;

describe("groupResult", () => {
  it("groups by group text, largest first, ties in order of first appearance", () => {
    const items = [
      scanItem("a", { group: "Logs", size: 5 }),
      scanItem("b", { group: "Temp", size: 30, group_icon: "🧊" }),
      scanItem("c", { group: "Cache", size: 20 }),
      scanItem("d", { group: "Logs", size: 15, group_icon: "📜" }),
      scanItem("e", { group: "Temp", size: 1, group_icon: "🔥" }),
      scanItem("f", { group: "Dumps", size: 20 }),
    ];
    const groups = groupResult(items);
    expect(groups.map((g) => [g.label, g.total, g.items.map((i) => i.path)])).toEqual([
      ["Temp", 31, ["b", "e"]],
      ["Logs", 20, ["a", "d"]],
      ["Cache", 20, ["c"]],
      ["Dumps", 20, ["f"]],
    ]);
    // The icon is the first item's; a group whose first item has none shows the folder.
    expect(groups.map((g) => g.icon)).toEqual(["🧊", "📁", "📁", "📁"]);
  });

  it("puts items with an empty or missing group into Other", () => {
    const items = [
      scanItem("a", { group: "" }),
      scanItem("b", { group: undefined as unknown as string }),
      scanItem("c", { group: "Other", size: 3 }),
    ];
    expect(groupResult(items).map((g) => [g.key, g.items.length, g.total])).toEqual([["Other", 3, 23]]);
  });
});

describe("selection of a group", () => {
  const group = groupResult([scanItem("a"), scanItem("b"), scanItem("c")])[0]!;
  const [a, b, c] = group.items.map((i) => i.id);

  it.each([
    ["all ticked", [a, b, c], "all", []],
    ["some ticked: the whole group is ticked", [b], "some", [a, b, c]],
    ["none ticked: the whole group is ticked", [], "none", [a, b, c]],
  ])("%s", (_label, ticked, tick, afterClick) => {
    const selected = new Set(ticked as string[]);
    expect(groupTick(group, selected)).toBe(tick);
    expect([...toggleGroup(group, selected)].sort()).toEqual([...(afterClick as string[])].sort());
  });

  it("leaves other groups' items alone", () => {
    const other = scanItem("z", { group: "Else" });
    expect([...toggleGroup(group, new Set([other.id, a!, b!, c!]))]).toEqual([other.id]);
  });
});

describe("sizeless results", () => {
  it.each([
    ["registry items without sizes", [scanItem("HKCU\\X", { kind: "registry-key", size: 0 })], true],
    ["no items at all", [], false],
    ["files with sizes", [scanItem("a")], false],
  ])("%s: %s", (_label, items, sizeless) => {
    expect(isSizeless(scanResult(items as ScanItem[]))).toBe(sizeless);
  });
});

const ok = (path: string, bytes = 10): DeleteResult => ({ path, ok: true, error: null, bytes });
const refused = (path: string): DeleteResult => ({ path, ok: false, error: "path is protected", bytes: 0 });

describe("clean: requests, confirmation and outcome", () => {
  const files = [scanItem("C:\\t\\1"), scanItem("C:\\t\\2"), scanItem("C:\\t\\3")];
  const reg = scanItem("HKCU\\Software\\Run", { kind: "registry-value", value_name: "Updater", size: 0 });

  it("sends the selected items in result order with their value names", () => {
    const result = scanResult([...files, reg]);
    const selected = new Set([reg.id, files[2]!.id, files[0]!.id]);
    expect(planClean(result, selected).requests).toEqual([
      { path: "C:\\t\\1", kind: "file", valueName: null },
      { path: "C:\\t\\3", kind: "file", valueName: null },
      { path: "HKCU\\Software\\Run", kind: "registry-value", valueName: "Updater" },
    ]);
  });

  it("builds the confirmation from the parts, in their order, only for counts above 0", () => {
    const result = scanResult([...files, reg]);
    const ask = cleanConfirmation("System Junk", planClean(result, new Set(result.items.map((i) => i.id))));
    expect(ask).toEqual({
      title: "Clean 4 items?",
      message: "System Junk: 3 files → Recycle Bin · 1 registry entry (backed up).",
      confirmLabel: "Clean 4",
    });
  });

  it.each([
    ["one file", { files: 1, registry: 0, devices: 0, firewall: 0 }, ["1 file → Recycle Bin"]],
    ["two registry entries", { files: 0, registry: 2, devices: 0, firewall: 0 }, ["2 registry entries (backed up)"]],
    ["one device, two devices", { files: 0, registry: 0, devices: 1, firewall: 0 }, ["1 device (UAC)"]],
    ["devices", { files: 0, registry: 0, devices: 2, firewall: 0 }, ["2 devices (UAC)"]],
    ["firewall rules", { files: 0, registry: 0, devices: 0, firewall: 1 }, ["1 firewall rule (admin)"]],
    [
      "every kind",
      { files: 2, registry: 1, devices: 3, firewall: 2 },
      ["2 files → Recycle Bin", "1 registry entry (backed up)", "3 devices (UAC)", "2 firewall rules (admin)"],
    ],
  ])("summary parts of %s", (_label, counts, parts) => {
    expect(summaryParts({ requests: [], ...counts })).toEqual(parts);
  });

  it.each([
    [
      "files, all removed",
      { files: 2, registry: 0, devices: 0, firewall: 0 },
      [ok("a", 1024), ok("b", 512)],
      ["Moved 2/2 items (1.50 KB) to Recycle Bin", "success", 1536],
    ],
    [
      "files, two of five refused",
      { files: 5, registry: 0, devices: 0, firewall: 0 },
      [ok("a"), refused("b"), ok("c"), refused("d"), ok("e")],
      ["Moved 3/5 items (30 B) to Recycle Bin", "error", 30],
    ],
    [
      "registry entries beside files",
      { files: 1, registry: 1, devices: 0, firewall: 0 },
      [ok("a"), ok("HKCU\\X", 0)],
      ["2/2 cleaned · 1 files → Recycle Bin · 1 registry entries (backed up)", "success", 10],
    ],
    [
      "a device among registry entries",
      { files: 0, registry: 1, devices: 1, firewall: 0 },
      [ok("HKCU\\X", 0), refused("USB\\VID_1")],
      ["1/2 processed · 1 device removed (UAC)", "error", 0],
    ],
    [
      "firewall rules alone",
      { files: 0, registry: 0, devices: 0, firewall: 2 },
      [ok("Rule A", 0), ok("Rule B", 0)],
      ["Moved 2/2 items (0 B) to Recycle Bin", "success", 0],
    ],
  ])("outcome toast of %s", (_label, counts, answers, [text, kind, freed]) => {
    expect(cleanOutcome({ requests: [], ...counts }, answers)).toEqual({ text, kind, freed });
  });
});

describe("item rows", () => {
  it.each([
    [
      "a file: size and age of last modification",
      scanItem("C:\\t\\a.tmp", { size: 2048, last_modified: new Date(NOW - 3 * DAY).toISOString(), last_accessed: new Date(NOW).toISOString() }),
      { tag: null, name: null, pathLine: "C:\\t\\a.tmp", extra: null, size: "2.00 KB", age: "3d ago" },
    ],
    [
      "a file without modification time: age of last access",
      scanItem("C:\\t\\b", { last_accessed: new Date(NOW - 40 * DAY).toISOString() }),
      { tag: null, name: null, pathLine: "C:\\t\\b", extra: null, size: "10 B", age: "1mo ago" },
    ],
    [
      "a registry value: the value name joins the path, the target shows missing",
      scanItem("HKCU\\Run", { kind: "registry-value", value_name: "Updater", meta: { target: "C:\\gone.exe" } }),
      { tag: "REG", name: "Updater", pathLine: "HKCU\\Run\\Updater", extra: "missing → C:\\gone.exe", size: "-", age: "broken" },
    ],
    [
      "a registry key: display name first, command when no target",
      scanItem("HKLM\\Uninstall\\X", { kind: "registry-key", meta: { displayName: "Old App", appName: "X", command: "x.exe /u" } }),
      { tag: "REG", name: "Old App", pathLine: "HKLM\\Uninstall\\X", extra: "missing → x.exe /u", size: "-", age: "broken" },
    ],
    [
      "a registry key without any name",
      scanItem("HKLM\\Bags", { kind: "registry-key", meta: { displayName: "" } }),
      { tag: "REG", name: null, pathLine: "HKLM\\Bags", extra: null, size: "-", age: "broken" },
    ],
    [
      "a device: reason, and its age in days",
      scanItem("BTHENUM\\1", { kind: "pnp-device", meta: { appName: "Headset", reason: "not present", status: "Unknown", ageDays: 12 } }),
      { tag: "DEV", name: "Headset", pathLine: "BTHENUM\\1", extra: "not present", size: "-", age: "12d ago" },
    ],
    [
      "a device seen today: status, no age",
      scanItem("BTHENUM\\2", { kind: "pnp-device", meta: { valueName: "Mouse", status: "Error", ageDays: 0 } }),
      { tag: "DEV", name: "Mouse", pathLine: "BTHENUM\\2", extra: "Error", size: "-", age: "-" },
    ],
    [
      "a firewall rule",
      scanItem("{rule-1}", { kind: "firewall-rule", meta: { displayName: "Old Game", target: "D:\\game.exe" } }),
      { tag: "FW", name: "Old Game", pathLine: "{rule-1}", extra: "missing → D:\\game.exe", size: "-", age: "dead" },
    ],
  ])("%s", (_label, item, row) => {
    expect(itemRow(item, false, NOW)).toEqual(row);
  });

  it("hides a file's size in a sizeless result", () => {
    expect(itemRow(scanItem("a", { size: 0 }), true, NOW).size).toBe("");
  });
});
