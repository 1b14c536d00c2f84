// The squarified layout of a folder's children: shares raised so that every cell keeps
// a visible area, then rows laid along the shorter side of the free rectangle.

export interface TreemapNode {
  name: string;
  path: string;
  sizeBytes: number;
  isDir: boolean;
}

export interface TreemapResult {
  root: string;
  totalSize: number;
  children: TreemapNode[];
}

export interface TreemapCellRect {
  node: TreemapNode;
  /** The child's size over the sum of the children's sizes. */
  share: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface CanvasSize {
  w: number;
  h: number;
}

export const MIN_CANVAS: CanvasSize = { w: 400, h: 360 };
const MAX_RAISE_ROUNDS = 8;
const EPSILON = 0.000001;

export function canvasSize(measured: CanvasSize): CanvasSize {
  return { w: Math.max(MIN_CANVAS.w, measured.w), h: Math.max(MIN_CANVAS.h, measured.h) };
}

/** The smallest share a cell gets: about 4,800 square pixels, never above one half. */
export function minimumShare(size: CanvasSize): number {
  return Math.min(0.5, 4800 / (size.w * size.h));
}

const sum = (values: readonly number[]) => values.reduce((a, b) => a + b, 0);

/** The shares after raising those below `m` to `m` at the others' expense. */
export function raiseShares(sizes: readonly number[], m: number): number[] {
  const total = sum(sizes) || 1;
  let shares = sizes.map((s) => s / total);
  for (let round = 0; round < MAX_RAISE_ROUNDS; round++) {
    const small = shares.map((s) => s < m);
    const smallCount = small.filter(Boolean).length;
    const smallSum = sum(shares.filter((_, i) => small[i]));
    const deficit = m * smallCount - smallSum;
    if (deficit <= EPSILON) break;
    const others = sum(shares.filter((_, i) => !small[i]));
    if (others <= deficit + EPSILON) return shares.map(() => 1 / shares.length);
    const factor = (others - deficit) / others;
    shares = shares.map((s, i) => (small[i] ? m : s * factor));
  }
  return shares;
}

export const layoutWeights = (shares: readonly number[]) =>
  shares.map((s) => Math.max(1, Math.round(s * 1_000_000)));

interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

function worstRatio(areas: readonly number[], side: number): number {
  if (areas.length === 0) return Number.POSITIVE_INFINITY;
  const total = sum(areas);
  const largest = Math.max(...areas);
  const smallest = Math.min(...areas);
  const side2 = side * side;
  return Math.max((side2 * largest) / (total * total), (total * total) / (side2 * smallest));
}

/** Lays one row into the free rectangle; answers the rectangles and the rest left free. */
function layRow(areas: readonly number[], free: Rect): { rects: Rect[]; rest: Rect } {
  const total = sum(areas);
  const rects: Rect[] = [];
  if (free.w >= free.h) {
    const width = total / free.h;
    let y = free.y;
    for (const area of areas) {
      const height = area / width;
      rects.push({ x: free.x, y, w: width, h: height });
      y += height;
    }
    return { rects, rest: { x: free.x + width, y: free.y, w: free.w - width, h: free.h } };
  }
  const height = total / free.w;
  let x = free.x;
  for (const area of areas) {
    const width = area / height;
    rects.push({ x, y: free.y, w: width, h: height });
    x += width;
  }
  return { rects, rest: { x: free.x, y: free.y + height, w: free.w, h: free.h - height } };
}

/** Rectangles for weights in the order given, filling (0, 0, w, h). */
export function squarify(weights: readonly number[], size: CanvasSize): Rect[] {
  const totalWeight = sum(weights);
  if (weights.length === 0 || totalWeight <= 0) return [];
  const areas = weights.map((wt) => (wt * size.w * size.h) / totalWeight);
  const rects: Rect[] = [];
  let free: Rect = { x: 0, y: 0, w: size.w, h: size.h };
  let row: number[] = [];
  let i = 0;
  while (i < areas.length) {
    const side = Math.min(free.w, free.h);
    const next = areas[i]!;
    if (row.length === 0 || worstRatio([...row, next], side) <= worstRatio(row, side)) {
      row.push(next);
      i += 1;
    } else {
      const laid = layRow(row, free);
      rects.push(...laid.rects);
      free = laid.rest;
      row = [];
    }
  }
  if (row.length > 0) rects.push(...layRow(row, free).rects);
  return rects;
}

/** The cells of a result's children on a canvas of the given (already measured) size. */
export function layoutTreemap(children: readonly TreemapNode[], size: CanvasSize): TreemapCellRect[] {
  if (children.length === 0) return [];
  const sizes = children.map((c) => c.sizeBytes);
  const total = sum(sizes) || 1;
  const shares = raiseShares(sizes, minimumShare(size));
  const rects = squarify(layoutWeights(shares), size);
  return rects.map((rect, i) => ({ node: children[i]!, share: sizes[i]! / total, ...rect }));
}

/** The last segment of a path without a trailing separator ("C:\" gives "C:"); else the whole path. */
export function baseName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, "");
  const segment = trimmed.split(/[\\/]/).pop() ?? "";
  return segment === "" ? path : segment;
}

/** At most `n` characters: the name, its first character, or n − 1 characters and "…". */
export function shortenName(name: string, n: number): string {
  const chars = [...name];
  if (n <= 0 || chars.length <= n) return name;
  if (n === 1) return chars[0]!;
  return `${chars.slice(0, n - 1).join("")}…`;
}

export const labelCharacters = (insetWidth: number) => Math.floor((insetWidth - 28) / 7);
