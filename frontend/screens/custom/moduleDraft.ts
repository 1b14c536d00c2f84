// The module builder's form and its conversion to and from a module manifest.
// Pure: nothing here calls the back-end or draws.

import type { CleanLevel, Manifest, PathSpec } from "../../bridge/types";

export type EngineKind = "files" | "registry" | "duplicates" | "content" | "powershell";
export type Safety = "safe" | "review" | "risky";

export interface DraftAction {
  id: string;
  label: string;
  description: string;
  defaultClean: CleanLevel;
}

/** One field per input, numbers kept as the typed text until the manifest is built. */
export interface ModuleDraft {
  id: string;
  name: string;
  category: string;
  icon: string;
  description: string;
  safety: Safety;
  engineType: EngineKind;
  paths: string;
  include: string;
  exclude: string;
  olderThanDays: string;
  minSizeMB: string;
  regHive: string;
  regKeyPath: string;
  regRecursive: boolean;
  regMaxDepth: string;
  regValueNamePattern: string;
  regValueDataPattern: string;
  regReturnKeys: boolean;
  regOlderThanDays: string;
  dupPaths: string;
  dupInclude: string;
  dupExclude: string;
  dupMinSizeMB: string;
  dupMaxFiles: string;
  cntPaths: string;
  cntInclude: string;
  cntExclude: string;
  cntPattern: string;
  cntMaxFileMB: string;
  cntMaxFiles: string;
  psScript: string;
  psPaths: string;
  whenPathExists: string;
  whenRegistryKey: string;
  whenProcessRunning: string;
  actions: DraftAction[];
}

export const emptyModuleDraft: ModuleDraft = Object.freeze({
  id: "",
  name: "",
  category: "Custom",
  icon: "✨",
  description: "",
  safety: "review",
  engineType: "files",
  paths: "",
  include: "",
  exclude: "",
  olderThanDays: "0",
  minSizeMB: "0",
  regHive: "HKCU",
  regKeyPath: "",
  regRecursive: true,
  regMaxDepth: "4",
  regValueNamePattern: "",
  regValueDataPattern: "",
  regReturnKeys: true,
  regOlderThanDays: "0",
  dupPaths: "",
  dupInclude: "",
  dupExclude: "",
  dupMinSizeMB: "1",
  dupMaxFiles: "100000",
  cntPaths: "",
  cntInclude: "",
  cntExclude: "",
  cntPattern: "",
  cntMaxFileMB: "200",
  cntMaxFiles: "5000",
  psScript: "",
  psPaths: "",
  whenPathExists: "",
  whenRegistryKey: "",
  whenProcessRunning: "",
  actions: [] as DraftAction[],
}) as ModuleDraft;

export const registryHives = ["HKCU", "HKLM", "HKCR", "HKU", "HKCC"] as const;

export interface EngineKindInfo {
  key: EngineKind;
  icon: string;
  label: string;
  sub: string;
}

export const engineKinds: readonly EngineKindInfo[] = [
  { key: "files", icon: "📁", label: "Files", sub: "Glob across folders with age & size filters" },
  { key: "registry", icon: "🪟", label: "Registry", sub: "Walk a registry subtree, optionally filter values" },
  { key: "duplicates", icon: "♻️", label: "Duplicates", sub: "Find duplicate files by content hash" },
  { key: "content", icon: "🔍", label: "Content match", sub: "Regex over text files (secrets, todos…)" },
  { key: "powershell", icon: "⚡", label: "PowerShell", sub: "Inline PS script that prints JSON results" },
];

export interface ModulePreset {
  label: string;
  icon: string;
  draft: Partial<ModuleDraft>;
}

const startupAppsScript = [
  "# Inline PowerShell script. Must emit a JSON array of",
  "# { path, size, lastAccessed?, group?, meta? } objects.",
  "Get-CimInstance -ClassName Win32_StartupCommand |",
  "  ForEach-Object { [pscustomobject]@{ path = $_.Command; size = 0; group = $_.Location } } |",
  "  Select-Object -First 50 |",
  "  ConvertTo-Json -Depth 3 -Compress",
].join("\n");

const rotateLogsScript = [
  "param([string]$Action = \"preview\")",
  "$root = Join-Path $env:LOCALAPPDATA \"MyApp\\logs\"",
  "$cutoff = (Get-Date).AddDays(-30)",
  "$group = if ($Action -eq \"rotate\") { \"Rotated\" } else { \"Would rotate\" }",
  "$found = foreach ($f in Get-ChildItem -LiteralPath $root -Filter *.log -File -ErrorAction SilentlyContinue |",
  "    Where-Object { $_.LastWriteTime -lt $cutoff }) {",
  "  if ($Action -eq \"rotate\") { Rename-Item -LiteralPath $f.FullName -NewName ($f.Name + \".old\") }",
  "  [pscustomobject]@{ path = $f.FullName; size = $f.Length; group = $group }",
  "}",
  "ConvertTo-Json -InputObject @($found) -Depth 3 -Compress",
].join("\n");

export const modulePresets: readonly ModulePreset[] = [
  {
    label: "Node.js node_modules",
    icon: "📦",
    draft: {
      name: "Node modules (old projects)",
      engineType: "files",
      paths: "%USERPROFILE%\\Projects",
      include: "**/node_modules/**",
      olderThanDays: "60",
      description: "Cache & deps in stale projects.",
    },
  },
  {
    label: "Stale Run keys",
    icon: "🪟",
    draft: {
      name: "Stale Run-key entries",
      engineType: "registry",
      safety: "review",
      regHive: "HKCU",
      regKeyPath: "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
      regRecursive: false,
      regReturnKeys: false,
      description: "Inspect each value under HKCU Run.",
    },
  },
  {
    label: "Duplicate big files",
    icon: "♻️",
    draft: {
      name: "Duplicates in Downloads & Documents",
      engineType: "duplicates",
      dupPaths: "%USERPROFILE%\\Downloads\n%USERPROFILE%\\Documents",
      dupMinSizeMB: "10",
      description: "Find duplicate files >10 MB.",
    },
  },
  {
    label: "Secrets in source trees",
    icon: "🔑",
    draft: {
      name: "AWS keys in source",
      engineType: "content",
      safety: "review",
      cntPaths: "%USERPROFILE%\\Projects",
      cntPattern: "AKIA[0-9A-Z]{16}",
      cntInclude: "**/*.{js,ts,py,env,yaml,yml,json,md}",
      description: "Match AWS key pattern in code files.",
    },
  },
  {
    label: "PowerShell: top startup apps",
    icon: "⚡",
    draft: {
      name: "Top startup apps (PowerShell)",
      engineType: "powershell",
      safety: "review",
      description: "Inline PS script that emits the largest startup entries.",
      psScript: startupAppsScript,
    },
  },
  {
    label: "PowerShell: rotate logs (multi-action)",
    icon: "🔁",
    draft: {
      name: "Rotate old log files",
      engineType: "powershell",
      safety: "review",
      description:
        "Demonstrates declaring multiple Pipeline actions on a single PS module. Use 'preview' from a step to see what would happen, then 'rotate' to apply it.",
      actions: [
        { id: "preview", label: "Preview rotations", description: "List candidate logs without touching them.", defaultClean: "off" },
        { id: "rotate", label: "Apply rotations", description: "Rename old logs to .old (still safe to undo manually).", defaultClean: "off" },
      ],
      psPaths: "%LOCALAPPDATA%\\MyApp\\logs",
      psScript: rotateLogsScript,
    },
  },
];

/** The form a preset tile opens: the preset laid over the defaults. */
export function presetDraft(preset: ModulePreset): ModuleDraft {
  return { ...emptyModuleDraft, ...preset.draft, actions: (preset.draft.actions ?? []).map((a) => ({ ...a })) };
}

export function slugifyModuleName(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

export function splitLines(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

export function engineKindOf(engine: string): EngineKind {
  switch (engine) {
    case "registry":
    case "duplicates":
    case "content":
    case "powershell":
      return engine;
    default:
      return "files";
  }
}

const MB = 1048576;
// The catalogue reads counts as unsigned 32-bit and byte sizes as unsigned 64-bit whole numbers;
// anything else makes it refuse the saved manifest, so the module would vanish on reload.
const U32_MAX = 4294967295;

/** The typed number, or undefined when empty or not a number. */
function typedNumber(text: string): number | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return undefined;
  const n = Number(trimmed);
  return Number.isNaN(n) ? undefined : n;
}

function wholeCount(n: number, min: number): number {
  return Math.min(U32_MAX, Math.max(min, Math.floor(n)));
}

function byteCount(mb: number): number {
  return Math.min(Number.MAX_SAFE_INTEGER, Math.floor(mb * MB));
}

/** A count with a floor of 1, where 0 or no number takes the fallback. */
function countAtLeastOne(text: string, fallback: number): number {
  const n = typedNumber(text);
  return n === undefined || n === 0 ? fallback : wholeCount(n, 1);
}

/** A size in bytes from MB with a floor of 1 MB, where 0 or no number takes the fallback MB. */
function bytesAtLeastOneMB(text: string, fallbackMB: number): number {
  const n = typedNumber(text);
  return byteCount(n === undefined || n === 0 ? fallbackMB : Math.max(1, n));
}

export type ManifestJson = Record<string, unknown>;

function lists(paths: string, include: string, exclude: string) {
  return { paths: splitLines(paths), include: splitLines(include), exclude: splitLines(exclude) };
}

function engineFields(d: ModuleDraft): ManifestJson {
  const emptyScan = { paths: [], include: [], exclude: [] };
  switch (d.engineType) {
    case "registry": {
      const depth = typedNumber(d.regMaxDepth);
      const wholeDepth = depth === undefined ? 0 : Math.floor(depth);
      const registry: ManifestJson = {
        hive: d.regHive,
        keyPath: d.regKeyPath.replace(/^\\+/, ""),
        recursive: d.regRecursive,
        maxDepth: wholeDepth >= 1 && wholeDepth <= 8 ? wholeDepth : 4,
      };
      if (d.regValueNamePattern !== "") registry.valueNamePattern = d.regValueNamePattern;
      if (d.regValueDataPattern !== "") registry.valueDataPattern = d.regValueDataPattern;
      const days = typedNumber(d.regOlderThanDays);
      const wholeDays = days === undefined ? 0 : wholeCount(days, 0);
      if (wholeDays !== 0) registry.olderThanDays = wholeDays;
      registry.returnKeys = d.regReturnKeys;
      return { engine: "registry", scan: emptyScan, registry };
    }
    case "duplicates":
      return {
        engine: "duplicates",
        scan: emptyScan,
        duplicates: {
          ...lists(d.dupPaths, d.dupInclude, d.dupExclude),
          minSizeBytes: bytesAtLeastOneMB(d.dupMinSizeMB, 1),
          maxFiles: countAtLeastOne(d.dupMaxFiles, 100000),
        },
      };
    case "content":
      return {
        engine: "content",
        scan: emptyScan,
        content: {
          ...lists(d.cntPaths, d.cntInclude, d.cntExclude),
          pattern: d.cntPattern,
          maxFileBytes: bytesAtLeastOneMB(d.cntMaxFileMB, 200),
          maxFiles: countAtLeastOne(d.cntMaxFiles, 5000),
        },
      };
    case "powershell":
      return {
        engine: "powershell",
        scan: { paths: splitLines(d.psPaths), include: [], exclude: [] },
        script: d.psScript,
      };
    default:
      return {
        engine: "json",
        scan: {
          ...lists(d.paths, d.include, d.exclude),
          olderThanDays: wholeCount(typedNumber(d.olderThanDays) ?? 0, 0),
          minSizeBytes: byteCount(Math.max(0, typedNumber(d.minSizeMB) ?? 0)),
          recursive: true,
        },
      };
  }
}

/** The manifest object that `save_user_module` receives (the caller serialises it). */
export function draftToManifest(d: ModuleDraft, forcedId?: string): ManifestJson {
  const id = forcedId ?? (d.id.trim() !== "" ? d.id.trim() : slugifyModuleName(d.name));
  const manifest: ManifestJson = {
    id,
    name: d.name.trim(),
    category: d.category === "" ? "Custom" : d.category,
    icon: d.icon === "" ? "✨" : d.icon,
    description: d.description,
    safety: d.safety,
    ...engineFields(d),
  };
  const when: ManifestJson = {};
  if (d.whenPathExists.trim() !== "") when.pathExists = d.whenPathExists.trim();
  if (d.whenRegistryKey.trim() !== "") when.registryKey = d.whenRegistryKey.trim();
  if (d.whenProcessRunning.trim() !== "") when.processRunning = d.whenProcessRunning.trim();
  if (Object.keys(when).length > 0) manifest.when = when;
  const actions = d.actions
    .filter((a) => a.id.trim() !== "" && a.label.trim() !== "")
    .map((a) => {
      const action: ManifestJson = { id: a.id.trim(), label: a.label.trim() };
      if (a.description.trim() !== "") action.description = a.description.trim();
      action.defaultClean = a.defaultClean;
      return action;
    });
  if (actions.length > 0) manifest.actions = actions;
  return manifest;
}

function pathText(p: PathSpec): string {
  return typeof p === "string" ? p : p.path;
}

function joined(list: readonly PathSpec[] | null | undefined): string {
  return (list ?? []).map(pathText).join("\n");
}

function safetyOf(text: string): Safety {
  return text === "safe" || text === "risky" ? text : "review";
}

/** The form for editing a module of the module list. */
export function manifestToDraft(m: Manifest): ModuleDraft {
  const kind = engineKindOf(m.engine);
  const d: ModuleDraft = {
    ...emptyModuleDraft,
    id: m.id,
    name: m.name,
    category: m.category || "Custom",
    icon: m.icon || "✨",
    description: m.description ?? "",
    safety: safetyOf(m.safety),
    engineType: kind,
    actions: [],
  };
  const scan = m.scan;
  if (kind === "files") {
    d.paths = joined(scan?.paths);
    d.include = joined(scan?.include);
    d.exclude = joined(scan?.exclude);
    d.olderThanDays = String(scan?.older_than_days ?? 0);
    d.minSizeMB = String(Math.floor((scan?.min_size_bytes ?? 0) / MB));
  } else if (kind === "registry" && m.registry) {
    const r = m.registry;
    d.regHive = r.hive || "HKCU";
    d.regKeyPath = r.keyPath ?? "";
    d.regRecursive = Boolean(r.recursive);
    d.regMaxDepth = String(r.maxDepth ?? 4);
    d.regValueNamePattern = r.valueNamePattern ?? "";
    d.regValueDataPattern = r.valueDataPattern ?? "";
    d.regReturnKeys = r.returnKeys ?? true;
    d.regOlderThanDays = String(r.olderThanDays ?? 0);
  } else if (kind === "duplicates" && m.duplicates) {
    const r = m.duplicates;
    d.dupPaths = joined(r.paths);
    d.dupInclude = joined(r.include);
    d.dupExclude = joined(r.exclude);
    d.dupMinSizeMB = String(Math.max(1, Math.floor((r.minSizeBytes ?? MB) / MB)));
    d.dupMaxFiles = String(r.maxFiles ?? 100000);
  } else if (kind === "content" && m.content) {
    const r = m.content;
    d.cntPaths = joined(r.paths);
    d.cntInclude = joined(r.include);
    d.cntExclude = joined(r.exclude);
    d.cntPattern = r.pattern ?? "";
    d.cntMaxFileMB = String(Math.max(1, Math.floor((r.maxFileBytes ?? 209715200) / MB)));
    d.cntMaxFiles = String(r.maxFiles ?? 5000);
  } else if (kind === "powershell") {
    d.psScript = m.script ?? "";
    d.psPaths = joined(scan?.paths);
  }
  if (m.when) {
    d.whenPathExists = m.when.pathExists ?? "";
    d.whenRegistryKey = m.when.registryKey ?? "";
    d.whenProcessRunning = m.when.processRunning ?? "";
  }
  if (m.actions && m.actions.length > 0) {
    d.actions = m.actions.map((a) => ({
      id: a.id,
      label: a.label,
      description: a.description ?? "",
      defaultClean: a.defaultClean ?? "off",
    }));
  }
  return d;
}

function regexProblem(pattern: string): string | null {
  try {
    new RegExp(pattern);
    return null;
  } catch {
    return "Invalid regex: " + pattern;
  }
}

/** The text of the draft's first problem, or null when it can be saved. */
export function validateDraft(d: ModuleDraft): string | null {
  if (d.name.trim() === "") return "Name is required";
  if (slugifyModuleName(d.name) === "") return "Name must contain at least one letter or digit";
  switch (d.engineType) {
    case "files":
      if (d.paths.trim() === "") return "At least one path is required";
      break;
    case "registry":
      if (d.regHive === "") return "Hive is required";
      if (d.regKeyPath.trim() === "") return "Key path is required";
      for (const pattern of [d.regValueNamePattern, d.regValueDataPattern]) {
        const problem = pattern !== "" ? regexProblem(pattern) : null;
        if (problem) return problem;
      }
      break;
    case "duplicates":
      if (d.dupPaths.trim() === "") return "At least one path is required";
      break;
    case "content": {
      if (d.cntPaths.trim() === "") return "At least one path is required";
      if (d.cntPattern.trim() === "") return "Regex pattern is required";
      const problem = regexProblem(d.cntPattern);
      if (problem) return problem;
      break;
    }
    case "powershell":
      if (d.psScript.trim() === "") return "PowerShell script body is required";
      if (d.actions.length === 0)
        return 'PowerShell modules need at least one action (e.g. "scan", "apply"). Add one in the Actions section below.';
      break;
  }
  return null;
}
