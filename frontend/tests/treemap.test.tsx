import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fileTypeOf, gradientIndex, heatPalette } from "../screens/disk/treemapColors";
import { TreemapDrawing } from "../screens/disk/TreemapDrawing";
import {
  baseName,
  canvasSize,
  labelCharacters,
  layoutTreemap,
  minimumShare,
  raiseShares,
  shortenName,
  type TreemapNode,
} from "../screens/disk/treemapLayout";

const node = (name: string, sizeBytes: number, isDir = true): TreemapNode => ({
  name,
  path: `C:\\Data\\${name}`,
  sizeBytes,
  isDir,
});

describe("treemap layout", () => {
  it("gives one child the whole canvas", () => {
    const [cell] = layoutTreemap([node("only", 10)], { w: 1000, h: 600 });
    expect(cell).toMatchObject({ x: 0, y: 0, w: 1000, h: 600, share: 1 });
  });

  it.each([
    [{ w: 1000, h: 600 }, { w: 1000, h: 600 }, 0.008],
    [{ w: 80, h: 80 }, { w: 400, h: 360 }, 4800 / 144_000],
    [{ w: 0, h: 0 }, { w: 400, h: 360 }, 4800 / 144_000],
    [{ w: 500, h: 2000 }, { w: 500, h: 2000 }, 0.0048],
  ])("measures %o as %o with a minimum share of %f", (measured, size, m) => {
    expect(canvasSize(measured)).toEqual(size);
    expect(minimumShare(canvasSize(measured))).toBeCloseTo(m, 12);
  });

  it.each<[string, number[], number[]]>([
    ["0.99 and 0.01 on the smallest canvas", [99, 1], [0.9667, 0.0333]],
    ["shares above the minimum stay", [60, 40], [0.6, 0.4]],
    ["no bytes at all: equal shares stay equal", [0, 0], [0.5, 0.5]],
  ])("raises %s", (_, sizes, expected) => {
    const shares = raiseShares(sizes, 1 / 30);
    shares.forEach((s, i) => expect(s).toBeCloseTo(expected[i]!, 4));
  });

  it("gives 60 mostly small children 1/60 each when the minimum cannot be reached", () => {
    const sizes = [1_000_000, ...Array.from({ length: 59 }, () => 10)];
    expect(raiseShares(sizes, 1 / 30)).toEqual(sizes.map(() => 1 / 60));
    const cells = layoutTreemap(sizes.map((s, i) => node(`c${i}`, s)), { w: 400, h: 360 });
    for (const cell of cells) expect(cell.w * cell.h).toBeCloseTo(144_000 / 60, 3);
  });

  it("tiles the canvas without gaps or overlaps, in the order received", () => {
    const children = [500, 300, 120, 50, 20, 10].map((s, i) => node(`n${i}`, s));
    const size = { w: 1000, h: 600 };
    const cells = layoutTreemap(children, size);
    expect(cells.map((c) => c.node.name)).toEqual(children.map((c) => c.name));
    expect(cells.reduce((sum, c) => sum + c.w * c.h, 0)).toBeCloseTo(600_000, 3);
    for (const c of cells) {
      expect(c.x).toBeGreaterThanOrEqual(-1e-9);
      expect(c.y).toBeGreaterThanOrEqual(-1e-9);
      expect(c.x + c.w).toBeLessThanOrEqual(1000 + 1e-9);
      expect(c.y + c.h).toBeLessThanOrEqual(600 + 1e-9);
    }
    // The largest child forms the first column on the wide canvas.
    expect(cells[0]).toMatchObject({ x: 0, y: 0, h: 600 });
  });
});

describe("treemap colours", () => {
  it.each([
    [0, 0],
    [0.0069, 0],
    [0.007, 1],
    [0.25, 6],
    [0.9, 11],
    [1, 11],
  ])("a share of %f takes gradient %i", (share, index) => {
    expect(gradientIndex(share)).toBe(index);
  });

  it.each([
    [0, { top: "hsl(15, 8%, 28%)", bottom: "hsl(15, 8%, 20%)", stroke: "hsl(15, 14%, 12%)" }],
    [0.25, { top: "hsl(15, 43%, 39%)", bottom: "hsl(15, 43%, 29%)", stroke: "hsl(15, 49%, 21%)" }],
    [1, { top: "hsl(15, 78%, 50%)", bottom: "hsl(15, 78%, 38%)", stroke: "hsl(15, 84%, 30%)" }],
    [4, { top: "hsl(15, 78%, 50%)", bottom: "hsl(15, 78%, 38%)", stroke: "hsl(15, 84%, 30%)" }],
  ])("the heat palette of %f", (share, palette) => {
    expect(heatPalette(share)).toEqual(palette);
  });

  it.each([
    ["Report.PDF", "Documents"],
    ["archive.tar.gz", "Archives"],
    [".gitignore", "Other"],
    ["Makefile", "Other"],
    ["movie.MKV", "Video"],
    ["disk.vhdx", "VMs / Disks"],
    ["trailing.", "Other"],
  ])("%s is in the group %s", (name, label) => {
    expect(fileTypeOf(name).label).toBe(label);
  });
});

describe("treemap labels", () => {
  it.each([
    ["abcdefghijklmnopqrstuvwxyz1234", 120, "abcdefghijkl…"],
    ["short.txt", 120, "short.txt"],
    ["abcdef", 35, "a"],
    ["abcdef", 28, "abcdef"],
    ["abcdef", 42, "a…"],
  ])("%s in an inset %i px wide reads %s", (name, width, text) => {
    expect(shortenName(name, labelCharacters(width))).toBe(text);
  });

  it.each([
    ["C:\\", "C:"],
    ["C:\\Users\\me\\", "me"],
    ["C:/Data/photos", "photos"],
    ["\\\\", "\\\\"],
  ])("the base name of %s is %s", (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});

describe("treemap drawing", () => {
  it("draws six cells with their gradients, strokes, labels and the selection glow", () => {
    const children = [
      node("Videos", 6_000_000_000),
      node("Games", 2_500_000_000),
      node("setup.iso", 900_000_000, false),
      node("Projects", 300_000_000),
      node("notes-from-the-very-long-meeting.txt", 40_000_000, false),
      node("tiny", 1_000),
    ];
    const size = { w: 800, h: 480 };
    const cells = layoutTreemap(children, size).map((c) => ({
      ...c,
      x: Math.round(c.x * 100) / 100,
      y: Math.round(c.y * 100) / 100,
      w: Math.round(c.w * 100) / 100,
      h: Math.round(c.h * 100) / 100,
    }));
    const { container } = render(
      <TreemapDrawing
        cells={cells}
        size={size}
        hovered={children[1]!.path}
        selected={children[0]!.path}
        onHover={() => {}}
        onSelect={() => {}}
        onDrill={() => {}}
      />,
    );
    expect(container.innerHTML).toMatchSnapshot();
  });
});
