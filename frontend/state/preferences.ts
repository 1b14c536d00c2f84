import { api } from "../bridge/api";
import { windowOps } from "../bridge/windowOps";
import { readStored, writeStoredJson } from "./storage";
import { storageKeys } from "./storageKeys";

export type ThemePreference = "dark" | "light" | "auto";
export type AccentId = "violet" | "blue" | "green" | "amber" | "rose";

/** The user's preferences, stored as one JSON object under "corvantix:prefs". */
export interface Preferences {
  confirmBeforeClean: boolean;
  smartScanAutoClean: boolean;
  smartScanDepth: "safe" | "safe-review";
  defaultMinSizeMB: number;
  defaultOlderThanDays: number;
  accent: AccentId;
  vibrancy: boolean;
  theme: ThemePreference;
  hideNativeTitleBar: boolean;
  iconStyle: "color" | "mono";
  aiEnabled: boolean;
  aiModel: string;
  autoCheckUpdates: boolean;
  updateCheckCadence: "off" | "launch" | "daily" | "weekly" | "monthly";
  allowPowerShellModules: boolean;
  smartScanReminder: "off" | "weekly" | "monthly";
  globalIgnorePaths: string[];
  /** Keys of a stored record that the page does not know survive a save. */
  [unknownKey: string]: unknown;
}

// Key order here is the order in which a saved record lists them.
export const defaultPreferences: Readonly<Preferences> = Object.freeze({
  confirmBeforeClean: true,
  smartScanAutoClean: false,
  smartScanDepth: "safe",
  defaultMinSizeMB: 0,
  defaultOlderThanDays: 0,
  accent: "violet",
  vibrancy: true,
  theme: "dark",
  hideNativeTitleBar: false,
  iconStyle: "color",
  aiEnabled: false,
  aiModel: "",
  autoCheckUpdates: true,
  updateCheckCadence: "daily",
  allowPowerShellModules: true,
  smartScanReminder: "weekly",
  globalIgnorePaths: [],
}) as Preferences;

export interface Accent {
  id: AccentId;
  label: string;
  hex: string;
}

export const accentPalette: readonly Accent[] = [
  { id: "violet", label: "Violet", hex: "#7c5cff" },
  { id: "blue", label: "Blue", hex: "#4ea8ff" },
  { id: "green", label: "Green", hex: "#2ed573" },
  { id: "amber", label: "Amber", hex: "#f1a93b" },
  { id: "rose", label: "Rose", hex: "#ff5c8a" },
];

/** The window event sent after every change of the preferences; same text as the key. */
export const PREFS_EVENT = "corvantix:prefs";

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * The stored record merged over the defaults: every default key in the defaults'
 * order, with the stored value when the record has the key (whatever its type),
 * then the record's further keys. Nothing stored, or no JSON object, gives the defaults.
 */
export function loadPreferences(): Preferences {
  const text = readStored(storageKeys.prefs);
  let stored: unknown;
  try {
    stored = text === null ? undefined : JSON.parse(text);
  } catch {
    stored = undefined;
  }
  const merged: Record<string, unknown> = {};
  const record = isPlainObject(stored) ? stored : {};
  for (const [key, value] of Object.entries(defaultPreferences)) {
    merged[key] = key in record ? record[key] : copyDefault(value);
  }
  for (const [key, value] of Object.entries(record)) {
    if (!(key in merged)) merged[key] = value;
  }
  return merged as Preferences;
}

// The default list must not be shared with a record a caller may change.
function copyDefault(value: unknown): unknown {
  return Array.isArray(value) ? [...value] : value;
}

export function accentColour(id: unknown): string {
  return (accentPalette.find((a) => a.id === id) ?? accentPalette[0]!).hex;
}

/** "auto" follows the system colour scheme as it is right now. */
export function resolveTheme(theme: unknown, win: Window = window): string {
  if (theme === "auto") {
    const light = win.matchMedia?.("(prefers-color-scheme: light)").matches ?? false;
    return light ? "light" : "dark";
  }
  return typeof theme === "string" ? theme : "dark";
}

export function applyTheme(theme: unknown, doc: Document = document): void {
  doc.documentElement.setAttribute("data-theme", resolveTheme(theme, doc.defaultView ?? window));
}

export function applyAccent(id: unknown, doc: Document = document): void {
  const root = doc.documentElement;
  root.setAttribute("data-accent", String(id));
  root.style.setProperty("--accent", accentColour(id));
}

export function applyIconStyle(style: unknown, doc: Document = document): void {
  doc.body.setAttribute("data-icon-style", style === "mono" ? "mono" : "color");
}

/** Shows the page's own title bar and switches the window's frame off, or the reverse. */
export function applyTitleBarStyle(hide: boolean, doc: Document = document): void {
  doc.body.setAttribute("data-titlebar", hide ? "hidden" : "native");
  windowOps.setDecorations(!hide).catch((error: unknown) => {
    console.warn("applyTitleBarStyle: setDecorations failed", error);
  });
}

/** Theme and accent from the stored record; run at start and on every preferences event. */
export function applyStoredAppearance(doc: Document = document): void {
  const prefs = loadPreferences();
  applyTheme(prefs.theme, doc);
  applyAccent(prefs.accent, doc);
}

/** Everything the page shows of the preferences, as the shell applies it at start. */
export function applyAppearance(prefs: Preferences, doc: Document = document): void {
  applyTheme(prefs.theme, doc);
  applyAccent(prefs.accent, doc);
  doc.documentElement.setAttribute("data-mica", "off");
  applyIconStyle(prefs.iconStyle, doc);
  applyTitleBarStyle(prefs.hideNativeTitleBar === true, doc);
}

/** The two settings the back-end keeps in memory only, so they are pushed at every start. */
export function pushBackendSettings(prefs: Preferences): void {
  api.setPowerShellAllowed(prefs.allowPowerShellModules !== false).catch(() => {});
  const paths = Array.isArray(prefs.globalIgnorePaths) ? prefs.globalIgnorePaths : [];
  api.setGlobalIgnorePaths(paths).catch(() => {});
}

/**
 * Stores a changed record and carries it everywhere, in this order: storage,
 * accent, icon style, title bar, the two back-end settings, then the window event
 * (whose listeners apply the theme). Used by the Settings screen, the only writer.
 */
export function savePreferences(prefs: Preferences, doc: Document = document): void {
  writeStoredJson(storageKeys.prefs, prefs);
  applyAccent(prefs.accent, doc);
  applyIconStyle(prefs.iconStyle, doc);
  applyTitleBarStyle(prefs.hideNativeTitleBar === true, doc);
  pushBackendSettings(prefs);
  (doc.defaultView ?? window).dispatchEvent(new Event(PREFS_EVENT));
}
