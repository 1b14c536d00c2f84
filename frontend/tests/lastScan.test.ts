import { describe, expect, it } from "vitest";
import { lastScanFacts, lastScanTail, scanDelta } from "../screens/runner/lastScan";
import { idleScanState, type ScanState } from "../state/scanRegistry";
import { scanItem, scanResult } from "./scanFixtures";

const state = (fields: Partial<ScanState>): ScanState => ({ ...idleScanState, ...fields });
const history = { finishedAt: 500, itemCount: 1234, totalBytes: 2_097_152 };
const result = (items: number, bytes: number) =>
  scanResult(Array.from({ length: items }, (_, i) => scanItem(`p${i}`, { size: 0 })), { total_size: bytes });

describe("last-scan pill", () => {
  it.each([
    ["never scanned: no pill", state({}), null, null],
    ["history only", state({}), history, { at: 500, items: 1234, bytes: 2_097_152 }],
    ["a finished run with its result", state({ finishedAt: 900, result: result(3, 0) }), history, { at: 900, items: 3, bytes: 0 }],
    ["a cancelled run: the history entry's time", state({ finishedAt: 900, cancelled: true }), history, { at: 500, items: 1234, bytes: 2_097_152 }],
    ["a cancelled run without history: no pill", state({ finishedAt: 900, cancelled: true }), null, null],
    ["a failed run: its time and the history's counts", state({ finishedAt: 900, error: "boom" }), history, { at: 900, items: 1234, bytes: 2_097_152 }],
    ["a failed first run: its time, counts unknown", state({ finishedAt: 900, error: "boom" }), null, { at: 900, items: null, bytes: null }],
  ])("%s", (_label, s, h, facts) => {
    expect(lastScanFacts(s, h)).toEqual(facts);
  });

  it.each([
    [{ at: 1, items: 1234, bytes: 2_097_152 }, " · 1,234 items · 2.00 MB"],
    [{ at: 1, items: 0, bytes: 0 }, " · 0 items"],
    [{ at: 1, items: null, bytes: null }, ""],
  ])("tail of %j is %j", (facts, tail) => {
    expect(lastScanTail(facts)).toBe(tail);
  });
});

describe("delta pill", () => {
  it.each([
    ["grown", result(13, 3_000_000), result(10, 1_741_700), { text: "+3 items · +1.20 MB since last", up: true }],
    ["shrunk", result(1, 100), result(1201, 2148), { text: "-1,200 items · -2.00 KB since last", up: false }],
    ["same count, fewer bytes", result(4, 1000), result(4, 3048), { text: "0 items · -2.00 KB since last", up: false }],
    ["more items, bytes only counted", result(5, 0), result(2, 0), { text: "+3 items since last", up: true }],
    ["fewer items outweighed by more bytes", result(1, 5000), result(3, 10), { text: "-2 items · +4.87 KB since last", up: true }],
    ["unchanged: no pill", result(2, 20), result(2, 20), null],
  ])("%s", (_label, now, before, delta) => {
    expect(scanDelta(state({ result: now, previousResult: before }))).toEqual(delta);
  });

  it("needs both the result and the one before", () => {
    expect(scanDelta(state({ result: result(1, 1) }))).toBeNull();
    expect(scanDelta(state({ previousResult: result(1, 1) }))).toBeNull();
  });
});
