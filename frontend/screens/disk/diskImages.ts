// The virtual disk images as the Containers & VMs screen reads them, and its texts.
import { formatBytes } from "../../lib/format";

export interface DiskImage {
  id: string;
  displayName: string;
  kind: string;
  path: string;
  sizeBytes: number;
  running: boolean;
  note: string | null;
}

export interface CompactResult {
  id?: string;
  ok: boolean;
  beforeBytes: number;
  afterBytes: number;
  message: string;
}

export interface SpotlightExtractResult {
  copied: number;
  targetDir: string;
}

export const DISK_IMAGES_CACHE_KEY = "page:disk-images";

export function kindIcon(kind: string): string {
  if (kind === "WSL") return "🐧";
  if (kind === "Docker") return "🐳";
  return "💠";
}

/** What the card warns about: the back-end's note, else the generic in-use line when running. */
export function imageWarning(image: DiskImage): string | null {
  if (image.note) return `⚠️ ${image.note}`;
  return image.running ? "⚠️ Currently in use - close the app before compacting." : null;
}

/** The summary line's count and total. */
export function imagesSummary(images: readonly DiskImage[]): { count: string; total: string } {
  const total = images.reduce((sum, i) => sum + i.sizeBytes, 0);
  return {
    count: `${images.length} disk image${images.length === 1 ? "" : "s"}`,
    total: `${formatBytes(total)} total`,
  };
}

/**
 * The success text of a compaction. A disk that grew would show a negative reclaim; it
 * reads 0, as the back-end's own message does.
 */
export function compactedText(image: DiskImage, answer: CompactResult): string {
  const reclaimed = Math.max(0, answer.beforeBytes - answer.afterBytes);
  return `Reclaimed ${formatBytes(reclaimed)} from ${image.displayName} (${formatBytes(answer.beforeBytes)} → ${formatBytes(answer.afterBytes)})`;
}
