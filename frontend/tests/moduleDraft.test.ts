import { describe, expect, it } from "vitest";
import type { Manifest } from "../bridge/types";
import {
  type ModuleDraft,
  draftToManifest,
  emptyModuleDraft,
  engineKindOf,
  manifestToDraft,
  modulePresets,
  presetDraft,
  slugifyModuleName,
  splitLines,
  validateDraft,
} from "../screens/custom/moduleDraft";
import listedModules from "./fixtures/list_modules.json";

const MB = 1048576;
const draft = (fields: Partial<ModuleDraft>): ModuleDraft => ({ ...emptyModuleDraft, name: "My module", ...fields });
const preset = (label: string) => presetDraft(modulePresets.find((p) => p.label === label)!);

describe("slugifyModuleName and splitLines", () => {
  it.each([
    ["Unity Editor Cache", "unity-editor-cache"],
    ["  --Old   Logs!!  ", "old-logs"],
    ["Café 2024 (backup)", "caf-2024-backup"],
    ["%%%", ""],
    ["", ""],
  ])("%j gives %j", (name, id) => {
    expect(slugifyModuleName(name)).toBe(id);
  });

  it("trims lines and drops empty ones", () => {
    expect(splitLines("  C:\\a  \n\n\t\nC:\\b\r\n")).toEqual(["C:\\a", "C:\\b"]);
  });
});

describe("engineKindOf", () => {
  it.each([
    ["registry", "registry"],
    ["duplicates", "duplicates"],
    ["content", "content"],
    ["powershell", "powershell"],
    ["json", "files"],
    ["discover", "files"],
    ["anything", "files"],
  ])("%s maps to %s", (engine, kind) => {
    expect(engineKindOf(engine)).toBe(kind);
  });
});

describe("draftToManifest", () => {
  it("writes the header keys in order, with the derived id and the fallbacks", () => {
    const m = draftToManifest(draft({ name: "  Old Logs ", category: "", icon: "", paths: "C:\\Logs" }));
    expect(Object.keys(m)).toEqual(["id", "name", "category", "icon", "description", "safety", "engine", "scan"]);
    expect(m).toMatchObject({ id: "old-logs", name: "Old Logs", category: "Custom", icon: "✨", description: "", safety: "review" });
    expect(draftToManifest(draft({ id: " kept-id " })).id).toBe("kept-id");
    expect(draftToManifest(draft({ id: "kept-id" }), "forced").id).toBe("forced");
  });

  it("builds a files module with its lists and filters", () => {
    const m = draftToManifest(
      draft({ paths: "%TEMP%\n C:\\Cache \n", include: "**/*.tmp", exclude: "keep/**", olderThanDays: "7", minSizeMB: "0.5" }),
    );
    expect(m.engine).toBe("json");
    expect(m.scan).toEqual({
      paths: ["%TEMP%", "C:\\Cache"],
      include: ["**/*.tmp"],
      exclude: ["keep/**"],
      olderThanDays: 7,
      minSizeBytes: 524288,
      recursive: true,
    });
    expect(m).not.toHaveProperty("registry");
  });

  it("writes only the chosen kind's fields and keeps the others in the draft", () => {
    const d = draft({ paths: "C:\\Files", regKeyPath: "Software\\X", dupPaths: "C:\\Dups", engineType: "duplicates" });
    const m = draftToManifest(d);
    expect(m.scan).toEqual({ paths: [], include: [], exclude: [] });
    expect(m.duplicates).toMatchObject({ paths: ["C:\\Dups"] });
    expect(Object.keys(m)).not.toContain("registry");
    expect(d.paths).toBe("C:\\Files");
    expect(draftToManifest({ ...d, engineType: "files" }).scan).toMatchObject({ paths: ["C:\\Files"] });
  });

  it("builds a registry block without leading backslashes and without empty optional members", () => {
    const m = draftToManifest(
      draft({ engineType: "registry", regHive: "HKLM", regKeyPath: "\\\\Software\\Vendor", regRecursive: false, regReturnKeys: false }),
    );
    expect(m.registry).toEqual({ hive: "HKLM", keyPath: "Software\\Vendor", recursive: false, maxDepth: 4, returnKeys: false });
    const full = draftToManifest(
      draft({ engineType: "registry", regKeyPath: "Software", regValueNamePattern: "^Run", regValueDataPattern: "\\.exe", regOlderThanDays: "30" }),
    );
    expect(Object.keys(full.registry as object)).toEqual([
      "hive", "keyPath", "recursive", "maxDepth", "valueNamePattern", "valueDataPattern", "olderThanDays", "returnKeys",
    ]);
    expect(full.registry).toMatchObject({ valueNamePattern: "^Run", valueDataPattern: "\\.exe", olderThanDays: 30 });
  });

  it("builds a content block with the pattern as typed and a PowerShell module with its script and whitelist", () => {
    const c = draftToManifest(draft({ engineType: "content", cntPaths: "C:\\src", cntPattern: " TODO ", cntMaxFileMB: "2", cntMaxFiles: "10" }));
    expect(c.content).toEqual({ paths: ["C:\\src"], include: [], exclude: [], pattern: " TODO ", maxFileBytes: 2 * MB, maxFiles: 10 });
    const p = draftToManifest(draft({ engineType: "powershell", psScript: "  Write-Output '[]'\n", psPaths: "C:\\a\n\nC:\\b" }));
    expect(p).toMatchObject({ engine: "powershell", scan: { paths: ["C:\\a", "C:\\b"], include: [], exclude: [] }, script: "  Write-Output '[]'\n" });
  });

  // The catalogue only reads unsigned whole numbers back; anything else would make a saved module vanish.
  it.each<[string, Partial<ModuleDraft>, (m: Record<string, any>) => unknown, unknown]>([
    ["files: empty and junk fall back to 0", { olderThanDays: "", minSizeMB: "lots" }, (m) => [m.scan.olderThanDays, m.scan.minSizeBytes], [0, 0]],
    ["files: fractional days round down", { olderThanDays: "2.5" }, (m) => m.scan.olderThanDays, 2],
    ["files: negative values become 0", { olderThanDays: "-3", minSizeMB: "-1" }, (m) => [m.scan.olderThanDays, m.scan.minSizeBytes], [0, 0]],
    ["files: bytes round down after the multiplication", { minSizeMB: "0.1" }, (m) => m.scan.minSizeBytes, 104857],
    ["registry: depth 0 or empty is 4", { engineType: "registry", regMaxDepth: "0" }, (m) => m.registry.maxDepth, 4],
    ["registry: empty depth is 4", { engineType: "registry", regMaxDepth: "" }, (m) => m.registry.maxDepth, 4],
    ["registry: fractional depth rounds down", { engineType: "registry", regMaxDepth: "2.7" }, (m) => m.registry.maxDepth, 2],
    ["registry: depth out of bounds is 4", { engineType: "registry", regMaxDepth: "12" }, (m) => m.registry.maxDepth, 4],
    ["registry: negative depth is 4", { engineType: "registry", regMaxDepth: "-2" }, (m) => m.registry.maxDepth, 4],
    ["registry: negative age is not written", { engineType: "registry", regOlderThanDays: "-3" }, (m) => "olderThanDays" in m.registry, false],
    ["registry: fractional age rounds down", { engineType: "registry", regOlderThanDays: "1.9" }, (m) => m.registry.olderThanDays, 1],
    ["duplicates: 0 MB and 0 files take the defaults", { engineType: "duplicates", dupMinSizeMB: "0", dupMaxFiles: "0" }, (m) => [m.duplicates.minSizeBytes, m.duplicates.maxFiles], [MB, 100000]],
    ["duplicates: below 1 is raised to 1", { engineType: "duplicates", dupMinSizeMB: "0.5", dupMaxFiles: "-3" }, (m) => [m.duplicates.minSizeBytes, m.duplicates.maxFiles], [MB, 1]],
    ["duplicates: fractions round down", { engineType: "duplicates", dupMinSizeMB: "1.5", dupMaxFiles: "10.9" }, (m) => [m.duplicates.minSizeBytes, m.duplicates.maxFiles], [1572864, 10]],
    ["content: 0 MB and 0 files take the defaults", { engineType: "content", cntMaxFileMB: "0", cntMaxFiles: "x" }, (m) => [m.content.maxFileBytes, m.content.maxFiles], [200 * MB, 5000]],
    ["content: fractional sizes round down to whole bytes", { engineType: "content", cntMaxFileMB: "1.1", cntMaxFiles: "0.2" }, (m) => [m.content.maxFileBytes, m.content.maxFiles], [1153433, 1]],
    ["counts stay within the catalogue's 32 bits", { engineType: "duplicates", dupMaxFiles: "1e12" }, (m) => m.duplicates.maxFiles, 4294967295],
  ])("%s", (_, fields, pick, expected) => {
    const m = draftToManifest(draft({ paths: "C:\\x", regKeyPath: "K", ...fields }));
    expect(pick(m)).toEqual(expected);
    // Every number the manifest carries is a whole, non-negative one.
    JSON.stringify(m, (_key, value) => {
      if (typeof value === "number") expect(Number.isSafeInteger(value) && value >= 0).toBe(true);
      return value;
    });
  });

  it("writes the condition and actions only when something is in them", () => {
    const bare = draftToManifest(draft({ whenPathExists: "  ", actions: [{ id: " ", label: "x", description: "", defaultClean: "all" }] }));
    expect(bare).not.toHaveProperty("when");
    expect(bare).not.toHaveProperty("actions");
    const m = draftToManifest(
      draft({
        whenProcessRunning: " steam.exe ",
        actions: [
          { id: " scan ", label: " Scan ", description: "  ", defaultClean: "safe" },
          { id: "apply", label: "", description: "dropped", defaultClean: "all" },
          { id: "rotate", label: "Rotate", description: " Renames. ", defaultClean: "all" },
        ],
      }),
    );
    expect(m.when).toEqual({ processRunning: "steam.exe" });
    expect(m.actions).toEqual([
      { id: "scan", label: "Scan", defaultClean: "safe" },
      { id: "rotate", label: "Rotate", description: "Renames.", defaultClean: "all" },
    ]);
    expect(Object.keys(m).slice(-2)).toEqual(["when", "actions"]);
  });
});

describe("validateDraft", () => {
  const ps = { engineType: "powershell" as const, psScript: "Write-Output '[]'" };
  it.each<[string, Partial<ModuleDraft>, string | null]>([
    ["blank name", { name: "  ", engineType: "registry" }, "Name is required"],
    ["symbol-only name", { name: "!!!", paths: "" }, "Name must contain at least one letter or digit"],
    ["files without paths", { paths: " \n " }, "At least one path is required"],
    ["files with a path", { paths: "C:\\x" }, null],
    ["registry without hive", { engineType: "registry", regHive: "" }, "Hive is required"],
    ["registry without key path", { engineType: "registry", regKeyPath: "  " }, "Key path is required"],
    ["registry with a bad name pattern", { engineType: "registry", regKeyPath: "K", regValueNamePattern: "(", regValueDataPattern: "[" }, "Invalid regex: ("],
    ["registry with a bad data pattern", { engineType: "registry", regKeyPath: "K", regValueDataPattern: "[" }, "Invalid regex: ["],
    ["registry with empty patterns", { engineType: "registry", regKeyPath: "K" }, null],
    ["duplicates without paths", { engineType: "duplicates", paths: "C:\\x" }, "At least one path is required"],
    ["content without paths", { engineType: "content", cntPattern: "(" }, "At least one path is required"],
    ["content without pattern", { engineType: "content", cntPaths: "C:\\x", cntPattern: "  " }, "Regex pattern is required"],
    ["content with a bad pattern", { engineType: "content", cntPaths: "C:\\x", cntPattern: "a(" }, "Invalid regex: a("],
    ["powershell without script", { engineType: "powershell", psScript: " \n" }, "PowerShell script body is required"],
    [
      "powershell without actions",
      ps,
      'PowerShell modules need at least one action (e.g. "scan", "apply"). Add one in the Actions section below.',
    ],
    ["powershell with a blank action row", { ...ps, actions: [{ id: "", label: "", description: "", defaultClean: "all" }] }, null],
  ])("%s", (_, fields, expected) => {
    expect(validateDraft(draft(fields))).toBe(expected);
  });

  it("passes a blank action row but drops it from the manifest", () => {
    const d = draft({ ...ps, actions: [{ id: "", label: "", description: "", defaultClean: "all" }] });
    expect(validateDraft(d)).toBeNull();
    expect(draftToManifest(d)).not.toHaveProperty("actions");
  });
});

describe("modulePresets", () => {
  it("offers six presets; each but the action-less PowerShell one is ready to save", () => {
    expect(modulePresets.map((p) => [p.icon, p.label])).toEqual([
      ["📦", "Node.js node_modules"],
      ["🪟", "Stale Run keys"],
      ["♻️", "Duplicate big files"],
      ["🔑", "Secrets in source trees"],
      ["⚡", "PowerShell: top startup apps"],
      ["🔁", "PowerShell: rotate logs (multi-action)"],
    ]);
    const problems = modulePresets.map((p) => validateDraft(presetDraft(p)));
    expect(problems.slice(0, 4)).toEqual([null, null, null, null]);
    expect(problems[4]).toMatch(/^PowerShell modules need at least one action/);
    expect(problems[5]).toBeNull();
  });

  it("matches an access key id with the secrets preset and writes the rotate preset's two actions", () => {
    const pattern = new RegExp(preset("Secrets in source trees").cntPattern);
    expect(pattern.test("key = AKIAIOSFODNN7EXAMPLE")).toBe(true);
    expect(pattern.test("AKIAshort")).toBe(false);
    const m = draftToManifest(preset("PowerShell: rotate logs (multi-action)"));
    expect((m.actions as { id: string }[]).map((a) => a.id)).toEqual(["preview", "rotate"]);
    expect(m.scan).toEqual({ paths: ["%LOCALAPPDATA%\\MyApp\\logs"], include: [], exclude: [] });
  });

  it("lays a preset over the defaults without sharing its action rows", () => {
    const d = preset("PowerShell: rotate logs (multi-action)");
    expect(d).toMatchObject({ category: "Custom", icon: "✨", id: "" });
    d.actions[0]!.label = "changed";
    expect(preset("PowerShell: rotate logs (multi-action)").actions[0]!.label).toBe("Preview rotations");
  });
});

describe("manifestToDraft over the listed built-in modules", () => {
  const modules = listedModules as unknown as Manifest[];

  it("gives every built-in module a draft of its engine's kind that writes back", () => {
    expect(modules).toHaveLength(13);
    for (const m of modules) {
      const d = manifestToDraft(m);
      expect(d.engineType).toBe(engineKindOf(m.engine));
      expect(d.actions.map((a) => [a.id, a.defaultClean])).toEqual((m.actions ?? []).map((a) => [a.id, a.defaultClean]));
      if (m.engine === "powershell") expect(d.psScript).toBe(m.script);
      const back = draftToManifest(d);
      expect(back.id).toBe(m.id);
      expect(back.engine).toBe(m.engine === "discover" ? "json" : m.engine);
    }
  });

  it("turns the discover module into a files draft written back as json", () => {
    const discover = modules.find((m) => m.engine === "discover")!;
    const d = manifestToDraft(discover);
    expect(d.engineType).toBe("files");
    expect(draftToManifest(d).engine).toBe("json");
  });

  it("gives system-junk its thirty path lines and its listed filters", () => {
    const d = manifestToDraft(modules.find((m) => m.id === "system-junk")!);
    expect(d.paths.split("\n")).toHaveLength(30);
    expect(d.paths.split("\n").every((line) => line.trim() !== "" && !line.startsWith("[object"))).toBe(true);
    expect(d.minSizeMB).toMatch(/^\d+$/);
    expect(d.olderThanDays).toMatch(/^\d+$/);
  });

  it("reads the listed snake-case filters, object paths and actions", () => {
    const d = manifestToDraft({
      id: "u",
      name: "U",
      category: "",
      icon: "",
      description: "",
      safety: "risky",
      engine: "json",
      builtin: false,
      scan: { paths: [{ path: "C:\\Logs", group: "Logs", icon: "📜" }, "C:\\Tmp"], older_than_days: 9, min_size_bytes: 3 * MB + 5 },
      when: { registryKey: "HKCU\\Software\\X" },
      actions: [{ id: "scan", label: "Scan", description: null, defaultClean: "safe" }],
    });
    expect(d).toMatchObject({
      category: "Custom",
      icon: "✨",
      safety: "risky",
      paths: "C:\\Logs\nC:\\Tmp",
      olderThanDays: "9",
      minSizeMB: "3",
      whenRegistryKey: "HKCU\\Software\\X",
      actions: [{ id: "scan", label: "Scan", description: "", defaultClean: "safe" }],
    });
  });

  it("round-trips the other engine blocks", () => {
    for (const fields of [
      { engineType: "registry", regHive: "HKLM", regKeyPath: "Software\\V", regRecursive: false, regMaxDepth: "6", regValueNamePattern: "a", regValueDataPattern: "b", regReturnKeys: false, regOlderThanDays: "5" },
      { engineType: "duplicates", dupPaths: "C:\\a\nC:\\b", dupInclude: "*.iso", dupExclude: "x", dupMinSizeMB: "10", dupMaxFiles: "50" },
      { engineType: "content", cntPaths: "C:\\src", cntInclude: "*.ts", cntExclude: "", cntPattern: "AKIA", cntMaxFileMB: "3", cntMaxFiles: "7" },
      { engineType: "powershell", psScript: "Write-Output '[]'", psPaths: "C:\\w", actions: [{ id: "scan", label: "Scan", description: "d", defaultClean: "all" }] },
    ] as Partial<ModuleDraft>[]) {
      const d = draft({ id: "m", ...fields });
      const listed = { ...draftToManifest(d), builtin: false } as unknown as Manifest;
      expect(manifestToDraft(listed)).toEqual({ ...emptyModuleDraft, ...d, name: "My module" });
    }
  });
});
