import type { ReactNode } from "react";
import { pickFolder } from "../../bridge/dialogs";
import type { CleanLevel } from "../../bridge/types";
import { Dropdown } from "../../components/Dropdown";
import { engineKinds, type ModuleDraft, type Safety } from "./moduleDraft";
import type { BuilderMode, SaveMode } from "./saveModule";

type TextKey = { [K in keyof ModuleDraft]: ModuleDraft[K] extends string ? K : never }[keyof ModuleDraft];
type FlagKey = "regRecursive" | "regReturnKeys";

export interface ModuleBuilderProps {
  draft: ModuleDraft;
  onDraft: (update: (d: ModuleDraft) => ModuleDraft) => void;
  editedId: string | null;
  mode: BuilderMode;
  onMode: (mode: BuilderMode) => void;
  rawText: string;
  onRawText: (text: string) => void;
  inlineError: string | null;
  busy: boolean;
  powerShellAllowed: boolean;
  onBack: () => void;
  onReset: () => void;
  onSave: (mode: SaveMode) => void;
}

const safetyOptions = [
  { value: "safe" as Safety, label: "Safe", hint: "auto-clean in Smart Scan" },
  { value: "review" as Safety, label: "Review", hint: "manual confirm" },
  { value: "risky" as Safety, label: "Risky", hint: "confirm each item" },
];

const hiveOptions = [
  { value: "HKCU", label: "HKCU - Current User" },
  { value: "HKLM", label: "HKLM - Local Machine" },
  { value: "HKCR", label: "HKCR - Classes Root" },
  { value: "HKU", label: "HKU - Users" },
  { value: "HKCC", label: "HKCC - Current Config" },
];

const cleanOptions = [
  { value: "off" as CleanLevel, label: "Scan only (no delete)" },
  { value: "safe" as CleanLevel, label: "Clean safe items" },
  { value: "all" as CleanLevel, label: "Clean all items" },
];

const psPlaceholder = [
  "# Emit JSON to stdout - array of {path, size, ...}",
  "Get-ChildItem -LiteralPath $env:TEMP -File |",
  "  Select-Object @{n='path';e={$_.FullName}}, @{n='size';e={$_.Length}} |",
  "  ConvertTo-Json -Compress",
].join("\n");

const monoArea = { fontFamily: "var(--font-mono)", fontSize: 12.5 } as const;

function Help({ children }: { children: ReactNode }) {
  return <div className="setting-help">{children}</div>;
}

function Divider() {
  return <hr style={{ border: 0, borderTop: "1px solid var(--border)", margin: "18px 0 4px" }} />;
}

/** The module builder panel: the form or the raw manifest, and the save buttons. */
export function ModuleBuilder(props: ModuleBuilderProps) {
  const { draft, onDraft, editedId, mode, busy } = props;
  const set = <K extends keyof ModuleDraft>(key: K, value: ModuleDraft[K]) => onDraft((d) => ({ ...d, [key]: value }));

  const text = (key: TextKey, label: string, placeholder?: string, extra?: { type?: string; min?: number; max?: number }) => (
    <div className="form-row">
      <label htmlFor={`mb-${key}`}>{label}</label>
      <input
        id={`mb-${key}`}
        className="input"
        value={draft[key]}
        placeholder={placeholder}
        type={extra?.type ?? "text"}
        min={extra?.min}
        max={extra?.max}
        onChange={(e) => set(key, e.target.value)}
      />
    </div>
  );
  const number = (key: TextKey, label: string, min: number, max?: number) =>
    text(key, label, undefined, { type: "number", min, ...(max !== undefined && { max }) });
  const area = (key: TextKey, label: string, placeholder?: string, folders = false) => (
    <div className="form-row">
      <label htmlFor={`mb-${key}`}>{label}</label>
      <textarea id={`mb-${key}`} className="textarea" rows={3} value={draft[key]} placeholder={placeholder} onChange={(e) => set(key, e.target.value)} />
      {folders && (
        <div>
          <button
            type="button"
            className="btn btn-ghost"
            onClick={async () => {
              const folder = await pickFolder().catch(() => null);
              if (folder) onDraft((d) => ({ ...d, [key]: d[key] === "" ? folder : `${d[key]}\n${folder}` }));
            }}
          >
            + Add folder…
          </button>
        </div>
      )}
    </div>
  );
  const flag = (key: FlagKey, label: string, caption: string) => (
    <div className="form-row">
      <span className="form-label">{label}</span>
      <label style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <span className="toggle-switch">
          <input type="checkbox" aria-label={caption} checked={draft[key]} onChange={(e) => set(key, e.target.checked)} />
          <span className="toggle-slider" />
        </span>
        {caption}
      </label>
    </div>
  );
  const two = (a: ReactNode, b: ReactNode) => (
    <div className="form-row two-up">
      {a}
      {b}
    </div>
  );

  const engineSection = () => {
    switch (draft.engineType) {
      case "files":
        return (
          <>
            {area("paths", "Paths (one per line - supports %ENV%)", "%LOCALAPPDATA%\\MyApp\\Cache\nC:\\some\\folder", true)}
            {two(area("include", "Include globs", "**/*.log\n**/*.tmp"), area("exclude", "Exclude globs", "**/*.lock"))}
            {two(number("olderThanDays", "Older than (days)", 0), number("minSizeMB", "Min size (MB)", 0))}
          </>
        );
      case "registry":
        return (
          <>
            {two(
              <div className="form-row">
                <span className="form-label">Hive</span>
                <Dropdown title="Hive" triggerIcon="🗄️" value={draft.regHive} options={hiveOptions} onChange={(v) => set("regHive", v)} />
              </div>,
              text("regKeyPath", "Key path", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
            )}
            {two(flag("regRecursive", "Recursive", "Walk subkeys"), number("regMaxDepth", "Max depth", 1, 8))}
            {two(
              text("regValueNamePattern", "Value-name regex (optional)", ".*Old.*"),
              text("regValueDataPattern", "Value-data regex (optional)", "C:\\\\Program Files\\\\Old"),
            )}
            {two(flag("regReturnKeys", "Return", "Whole keys (uncheck for individual values)"), number("regOlderThanDays", "Older than (days)", 0))}
            <Help>Walks are depth-capped and time-budgeted (3s) to prevent runaway scans. Cleanup auto-exports a .reg backup before any deletion.</Help>
          </>
        );
      case "duplicates":
        return (
          <>
            {area("dupPaths", "Paths (one per line)", "%USERPROFILE%\\Downloads", true)}
            {two(area("dupInclude", "Include globs", "**/*.{mp4,mov,zip}"), area("dupExclude", "Exclude globs"))}
            {two(number("dupMinSizeMB", "Min file size (MB)", 1), number("dupMaxFiles", "Max files", 1))}
            <Help>Three-pass dedup: size → 192 KB sample hash → full content checksum. The newest file in each duplicate group is kept.</Help>
          </>
        );
      case "content":
        return (
          <>
            {area("cntPaths", "Paths (one per line)", "%USERPROFILE%\\Projects", true)}
            {text("cntPattern", "Regex pattern", "AKIA[0-9A-Z]{16}")}
            {two(area("cntInclude", "Include globs", "**/*.{js,ts,py,env}"), area("cntExclude", "Exclude globs", "**/node_modules/**"))}
            {two(number("cntMaxFileMB", "Max file size (MB)", 1), number("cntMaxFiles", "Max files", 1))}
            <Help>Binary files are auto-skipped via NUL-byte sniff. UTF-8 lossy decode is applied before regex match.</Help>
          </>
        );
      case "powershell":
        return (
          <>
            {!props.powerShellAllowed && (
              <div className="ps-disabled-warning" style={{ color: "var(--review)" }}>
                ⚠ PowerShell modules are currently disabled. Enable them in Settings → Advanced → "Allow PowerShell modules" before this scan can run.
              </div>
            )}
            <div className="form-row">
              <label htmlFor="mb-psScript">Script</label>
              <textarea
                id="mb-psScript"
                className="textarea"
                spellCheck={false}
                style={{ ...monoArea, minHeight: 240 }}
                value={draft.psScript}
                placeholder={psPlaceholder}
                onChange={(e) => set("psScript", e.target.value)}
              />
            </div>
            <Help>
              Script is run with <code>-NoProfile -NonInteractive -ExecutionPolicy Bypass</code> in your user context. It must print a JSON
              array of <code>{"{path, size, lastAccessed?, group?, meta?}"}</code> to stdout. stderr is logged to the Corvantix console / dev.log
              on failure.
            </Help>
            {area("psPaths", "Path whitelist (optional, one per line)", "%LOCALAPPDATA%\\MyApp", true)}
            <Help>
              When set, file results from the script are dropped unless they live under one of these roots (canonicalized, so <code>..</code>{" "}
              escapes are blocked). Empty = no path-whitelist enforcement.
            </Help>
          </>
        );
    }
  };

  const setAction = (index: number, fields: Partial<ModuleDraft["actions"][number]>) =>
    onDraft((d) => ({ ...d, actions: d.actions.map((a, i) => (i === index ? { ...a, ...fields } : a)) }));

  const form = (
    <>
      <div className="form-row">
        <span className="form-label">Engine type</span>
        <div className="custom-grid" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(160px, 1fr))", marginBottom: 0 }}>
          {engineKinds.map((k) => {
            const active = k.key === draft.engineType;
            return (
              <button
                type="button"
                key={k.key}
                className={`custom-tile example-tile${active ? " example-tile-active" : ""}`}
                style={active ? { borderColor: "var(--accent)", borderStyle: "solid" } : undefined}
                aria-pressed={active}
                onClick={() => set("engineType", k.key)}
              >
                <span className="tile-icon">{k.icon}</span>
                <span className="tile-name">{k.label}</span>
                <span className="tile-cat">{k.sub}</span>
              </button>
            );
          })}
        </div>
      </div>
      {two(text("name", "Name", "e.g. Unity Editor Cache"), text("category", "Category"))}
      {two(
        text("icon", "Icon (emoji)"),
        <div className="form-row">
          <span className="form-label">Safety</span>
          <Dropdown title="Safety" triggerIcon="🛡️" value={draft.safety} options={safetyOptions} onChange={(v) => set("safety", v)} />
        </div>,
      )}
      {text("description", "Description")}
      {engineSection()}
      <Divider />
      <div className="form-row">
        <span className="form-label">Actions (optional)</span>
        <Help>
          Declare named actions a Pipeline step can pick (e.g. <code>preview</code>, <code>rotate</code>). The chosen action id is forwarded to
          PowerShell scripts as <code>$env:CORVANTIX_ACTION_ID</code> and as the<code>-Action &lt;id&gt;</code> parameter; declare{" "}
          <code>param([string]$Action)</code> in your script to consume it.
        </Help>
        {draft.actions.map((a, i) => (
          <div key={i} className="action-row" style={{ display: "grid", gridTemplateColumns: "1fr 1fr 160px auto", gap: 8, alignItems: "center" }}>
            <input className="input" aria-label="Action id" placeholder="id (e.g. rotate)" value={a.id} onChange={(e) => setAction(i, { id: e.target.value })} />
            <input
              className="input"
              aria-label="Action label"
              placeholder="label (e.g. Apply rotations)"
              value={a.label}
              onChange={(e) => setAction(i, { label: e.target.value })}
            />
            <Dropdown title="Default clean" value={a.defaultClean} options={cleanOptions} onChange={(v) => setAction(i, { defaultClean: v })} />
            <button
              type="button"
              className="btn btn-danger"
              title="Remove action"
              onClick={() => onDraft((d) => ({ ...d, actions: d.actions.filter((_, j) => j !== i) }))}
            >
              ✕
            </button>
          </div>
        ))}
        <div>
          <button
            type="button"
            className="btn btn-ghost"
            onClick={() => onDraft((d) => ({ ...d, actions: [...d.actions, { id: "run", label: "Run", description: "", defaultClean: "all" }] }))}
          >
            ➕ Add action
          </button>
        </div>
      </div>
      <Divider />
      <div className="form-row">
        <span className="form-label">Visibility (optional)</span>
        <Help>Hide this module unless every condition below is met. Leave blank to always show.</Help>
      </div>
      {two(text("whenPathExists", "Path exists", "%LOCALAPPDATA%\\MyApp"), text("whenRegistryKey", "Registry key exists", "HKCU\\Software\\MyApp"))}
      {text("whenProcessRunning", "Process running", "slack")}
    </>
  );

  const raw = (
    <>
      <div className="form-row">
        <label htmlFor="mb-raw">Manifest JSON</label>
        <textarea
          id="mb-raw"
          className="textarea"
          spellCheck={false}
          style={{ ...monoArea, minHeight: 380 }}
          value={props.rawText}
          onChange={(e) => props.onRawText(e.target.value)}
        />
      </div>
      {props.inlineError && (
        <div className="builder-error" role="alert" style={{ color: "var(--risky)" }}>
          {props.inlineError}
        </div>
      )}
      <Help>Power-user mode. Required fields: id, name, engine. Optional: registry, duplicates, content, when, scan.</Help>
    </>
  );

  const title = editedId !== null ? "Edit " + (draft.name || editedId) : "New module";
  return (
    <div id="custom-builder" className="form builder-form">
      <div className="builder-head">
        <button type="button" className="btn btn-ghost" title="Back to modules" onClick={props.onBack}>
          ← Back
        </button>
        <div className="builder-title">{title}</div>
        <div style={{ display: "flex", gap: 6 }}>
          <button type="button" className={`btn ${mode === "form" ? "btn-primary" : "btn-ghost"}`} onClick={() => props.onMode("form")}>
            Form
          </button>
          <button type="button" className={`btn ${mode === "json" ? "btn-primary" : "btn-ghost"}`} onClick={() => props.onMode("json")}>
            Raw JSON
          </button>
        </div>
      </div>
      {mode === "form" ? form : raw}
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 16 }}>
        {mode === "form" && (
          <button type="button" className="btn btn-ghost" onClick={props.onReset}>
            Reset
          </button>
        )}
        {editedId !== null && (
          <button
            type="button"
            className="btn btn-ghost"
            disabled={busy}
            title="Create a new module from this draft, leaving the original untouched. Change the name first."
            onClick={() => props.onSave("save-as")}
          >
            Save as new
          </button>
        )}
        <button type="button" className="btn btn-primary" disabled={busy} onClick={() => props.onSave("update")}>
          {busy ? "Saving…" : editedId !== null ? "Update module" : "Save module"}
        </button>
      </div>
      <Help>Stored as JSON manifests in your local app data - easy to share or edit by hand.</Help>
    </div>
  );
}
