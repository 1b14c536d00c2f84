// The treemap's colours: a heat palette by share for the cells and folder swatches, and
// a palette per file type for the legend's file swatches.

export interface Palette {
  top: string;
  bottom: string;
  stroke: string;
}

export const GRADIENT_COUNT = 12;

const hsl = (hue: number, saturation: number, lightness: number) =>
  `hsl(${Math.round(hue)}, ${Math.round(saturation)}%, ${Math.round(lightness)}%)`;

/** The heat palette at level l (0..1), the square root of a share. */
export function heatPaletteAtLevel(level: number): Palette {
  const l = Math.min(1, Math.max(0, level));
  const saturation = 8 + 70 * l;
  const top = 28 + 22 * l;
  const bottom = 20 + 18 * l;
  return {
    top: hsl(15, saturation, top),
    bottom: hsl(15, saturation, bottom),
    stroke: hsl(15, Math.min(90, saturation + 6), Math.max(10, bottom - 8)),
  };
}

export const heatPalette = (share: number) => heatPaletteAtLevel(Math.sqrt(Math.max(0, share)));

export const gradientIndex = (share: number) =>
  Math.min(GRADIENT_COUNT - 1, Math.floor(Math.sqrt(Math.max(0, share)) * GRADIENT_COUNT));

export const gradientId = (k: number) => `heat-grad-${k}`;

export interface FileTypeGroup extends Palette {
  key: string;
  label: string;
  extensions: readonly string[];
}

const group = (
  key: string,
  label: string,
  extensions: string,
  top: string,
  bottom: string,
  stroke: string,
): FileTypeGroup => ({ key, label, extensions: extensions.split(" "), top, bottom, stroke });

export const fileTypeGroups: readonly FileTypeGroup[] = [
  group("video", "Video", "mp4 mkv avi mov webm m4v wmv", "#a855f7", "#7e22ce", "#581c87"),
  group("audio", "Audio", "mp3 flac wav ogg aac m4a opus", "#ec4899", "#be185d", "#831843"),
  group("images", "Images", "jpg jpeg png gif bmp webp tiff heic raw svg ico", "#0ea5e9", "#0369a1", "#0c4a6e"),
  group("archive", "Archives", "zip rar 7z tar gz xz bz2 cab", "#f59e0b", "#b45309", "#78350f"),
  group("binary", "Binaries", "exe dll sys msi msu appx msix so dylib", "#f43f5e", "#be123c", "#881337"),
  group(
    "code",
    "Code",
    "js ts tsx jsx py rs go java c cpp h hpp cs rb php sh ps1 swift kt",
    "#6366f1",
    "#4338ca",
    "#312e81",
  ),
  group("config", "Config", "json yaml yml toml xml ini cfg conf properties", "#14b8a6", "#0f766e", "#134e4a"),
  group("document", "Documents", "pdf doc docx xls xlsx ppt pptx odt txt md rtf csv", "#84cc16", "#4d7c0f", "#3f6212"),
  group("logs", "Logs / Dumps", "log etl evtx dmp pdb", "#f97316", "#c2410c", "#7c2d12"),
  group("data", "Data / Cache", "db sqlite sqlite3 mdf ldf dat cache pf", "#8b5cf6", "#6d28d9", "#4c1d95"),
  group("vm", "VMs / Disks", "iso vhd vhdx vmdk img wim esd", "#ef4444", "#b91c1c", "#7f1d1d"),
];

export const unknownFileType: FileTypeGroup = {
  key: "unknown",
  label: "Other",
  extensions: [],
  top: "hsl(220, 8%, 42%)",
  bottom: "hsl(220, 10%, 30%)",
  stroke: "hsl(220, 10%, 22%)",
};

/** The group of a file name by its extension (after the last ".", lower case). */
export function fileTypeOf(name: string): FileTypeGroup {
  const dot = name.lastIndexOf(".");
  const extension = dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
  if (extension === "") return unknownFileType;
  return fileTypeGroups.find((g) => g.extensions.includes(extension)) ?? unknownFileType;
}
