import { describe, expect, it } from "vitest";
import {
  autoSelectDuplicates,
  deleteTargets,
  formatDuplicateSize,
  normalizeRootPath,
  resultAfterRemoval,
  rootIcon,
  selectAll,
  selectedTotals,
  type DuplicateFile,
  type KeepMode,
} from "../screens/disk/duplicateRules";
import { dupFile, dupGroup, dupResult } from "./duplicateFixtures";

describe("normalizeRootPath", () => {
  it.each([
    ["C:\\Data", "c:\\data"],
    ["c:/data/", "c:\\data"],
    ["C:\\DATA\\\\\\", "c:\\data"],
    ["//Server/Share", "\\\\server\\share"],
    ["C:\\", "c:"],
  ])("%s reads as %s", (path, form) => {
    expect(normalizeRootPath(path)).toBe(form);
  });
});

describe("rootIcon", () => {
  it.each([
    ["C:", false, "💿"],
    ["d:\\", false, "💿"],
    ["C:\\\\", false, "📁"],
    ["C:\\Data", false, "📁"],
    ["\\\\nas\\media", true, "🌐"],
    ["N:\\", true, "🌐"],
  ])("%s (network %s) shows %s", (path, network, icon) => {
    expect(rootIcon(path, network)).toBe(icon);
  });
});

describe("autoSelectDuplicates", () => {
  const a = dupFile("C:\\a", 100);
  const b = dupFile("C:\\b", 300);
  const c = dupFile("C:\\c", 200);
  const noTime = dupFile("C:\\n", null);
  const sameA = dupFile("C:\\s1", 500);
  const sameB = dupFile("C:\\s2", 500);
  const net = dupFile("\\\\nas\\x", 900, true);
  const net2 = dupFile("\\\\nas\\y", 50, true);
  it.each<[string, DuplicateFile[], KeepMode, string[]]>([
    ["newest keeps the largest time", [a, b, c], "newest", ["C:\\a", "C:\\c"]],
    ["oldest keeps the smallest time", [a, b, c], "oldest", ["C:\\b", "C:\\c"]],
    ["first keeps the first", [a, b, c], "first", ["C:\\b", "C:\\c"]],
    ["newest counts a missing time as 0", [noTime, a], "newest", ["C:\\n"]],
    ["oldest counts a missing time as the latest", [noTime, a], "oldest", ["C:\\n"]],
    ["equal times keep the first under newest", [sameA, sameB], "newest", ["C:\\s2"]],
    ["equal times keep the first under oldest", [sameA, sameB], "oldest", ["C:\\s2"]],
    ["a network file is never a candidate, even when newest", [net, a, c], "newest", ["C:\\a"]],
    ["first skips the network file to keep a local copy", [net, a, c], "first", ["C:\\c"]],
    ["an all-network group selects nothing", [net, net2], "newest", []],
    ["a group of one selects nothing", [a], "first", []],
  ])("%s", (_, files, mode, selected) => {
    expect([...autoSelectDuplicates(dupGroup("g", files), mode)].sort()).toEqual(selected);
  });
});

describe("selection totals and removal targets", () => {
  const groups = [
    dupGroup("g1", [dupFile("C:\\a1", 1), dupFile("C:\\a2", 2), dupFile("\\\\nas\\a3", 3, true)], 1000),
    dupGroup("g2", [dupFile("C:\\b1", 1), dupFile("C:\\b2", 1)], 5_000_000),
  ];
  it.each<[string, Record<string, string[]>, number, number, string[]]>([
    ["nothing selected", {}, 0, 0, []],
    ["the keep rule's picks", { g1: ["C:\\a1"], g2: ["C:\\b2"] }, 2, 5_001_000, ["C:\\a1", "C:\\b2"]],
    [
      "a network path in the selection counts nothing and is never sent",
      { g1: ["\\\\nas\\a3", "C:\\a2"] },
      1,
      1000,
      ["C:\\a2"],
    ],
    ["group and file order, whatever the ticking order", { g2: ["C:\\b2", "C:\\b1"], g1: ["C:\\a2"] }, 3, 10_001_000, ["C:\\a2", "C:\\b1", "C:\\b2"]],
  ])("%s", (_, picked, count, bytes, paths) => {
    const selection = new Map(Object.entries(picked).map(([id, p]) => [id, new Set(p)]));
    expect(selectedTotals(groups, selection)).toEqual({ count, bytes });
    expect(deleteTargets(groups, selection).map((t) => t.path)).toEqual(paths);
  });

  it("sends the scanned size and time of each file", () => {
    const selection = selectAll(groups, "newest");
    expect(deleteTargets(groups, selection)).toEqual([
      { path: "C:\\a1", expectedSize: 2048, expectedModified: 1 },
      { path: "C:\\b2", expectedSize: 2048, expectedModified: 1 },
    ]);
  });
});

describe("resultAfterRemoval", () => {
  const result = dupResult([
    dupGroup("three", [dupFile("C:\\t1", 1), dupFile("C:\\t2", 2), dupFile("C:\\t3", 3)], 100),
    dupGroup("two", [dupFile("C:\\w1", 1), dupFile("C:\\w2", 2)], 50),
  ]);
  it.each<[string, string[], Array<[string, string[], number]>]>([
    ["nothing deleted", [], [["three", ["C:\\t1", "C:\\t2", "C:\\t3"], 200], ["two", ["C:\\w1", "C:\\w2"], 50]]],
    ["one of three leaves; the group stays with its bytes redone", ["C:\\t1"], [["three", ["C:\\t2", "C:\\t3"], 100], ["two", ["C:\\w1", "C:\\w2"], 50]]],
    ["a group reduced to one file leaves", ["C:\\w2"], [["three", ["C:\\t1", "C:\\t2", "C:\\t3"], 200]]],
    ["a partial removal keeps the refused file in its group", ["C:\\t1", "C:\\t3"], [["two", ["C:\\w1", "C:\\w2"], 50]]],
  ])("%s", (_, deleted, expected) => {
    const after = resultAfterRemoval(result, deleted);
    expect(after.groups.map((g) => [g.groupId, g.files.map((f) => f.path), g.redundantBytes])).toEqual(expected);
    expect(after.rootsScanned).toEqual(result.rootsScanned);
  });
});

describe("formatDuplicateSize", () => {
  it.each<[number | null, string]>([
    [null, "0 B"],
    [0, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [15_938_355, "15.2 MB"],
    [1_073_741_824, "1.00 GB"],
    [5_905_580_032, "5.50 GB"],
  ])("%s bytes read %s", (bytes, text) => {
    expect(formatDuplicateSize(bytes)).toBe(text);
  });
});
