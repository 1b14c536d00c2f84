import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import type { Manifest, ModuleMeta, ScanProgress } from "../../bridge/types";
import { useBackendEvent } from "../../bridge/useBackendEvent";
import { askConfirm } from "../../components/confirm";
import { PageHeader } from "../../components/PageHeader";
import { pushToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import type { ScreenProps } from "../../shell/screens";
import { loadPreferences, PREFS_EVENT } from "../../state/preferences";
import { SCAN_PROGRESS_EVENT } from "../runner/watchScanProgress";
import { formatLastRunAgo } from "./lastRun";
import { ModuleBuilder } from "./ModuleBuilder";
import { emptyModuleDraft, engineKindOf, engineKinds, manifestToDraft, modulePresets, presetDraft, type ModuleDraft } from "./moduleDraft";
import { planSave, rawManifestText, savedToast, type BuilderMode, type SaveMode } from "./saveModule";

function powerShellAllowed(): boolean {
  try {
    return loadPreferences().allowPowerShellModules !== false;
  } catch {
    return true;
  }
}

function kindInfo(engine: string) {
  const kind = engineKindOf(engine);
  return engineKinds.find((k) => k.key === kind)!;
}

interface TileProps {
  module: Manifest;
  meta: ModuleMeta | undefined;
  powerShellAllowed: boolean;
  onEdit: () => void;
  onDelete: () => void;
}

function ModuleTile({ module: m, meta, powerShellAllowed, onEdit, onDelete }: TileProps) {
  const kind = kindInfo(m.engine);
  const isPowerShell = m.engine === "powershell";
  const dimmed = isPowerShell && !powerShellAllowed;
  const ago = meta ? formatLastRunAgo(meta.lastRunAt) : null;
  return (
    <div className="custom-tile module-tile" data-module-id={m.id} style={dimmed ? { opacity: 0.65 } : undefined}>
      <div className="tile-head">
        <span className="tile-icon">{m.icon || kind.icon}</span>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div className="tile-name">{m.name}</div>
          <div className="tile-cat">{m.category || "Custom"}</div>
        </div>
        <span className={`badge ${m.safety}`}>{m.safety}</span>
      </div>
      <div className="tile-desc">{m.description || "No description."}</div>
      <div className="tile-meta">
        <span>
          {kind.icon} {kind.label}
        </span>
        {isPowerShell && <span>· PowerShell</span>}
      </div>
      {meta && ago && (
        <div className="tile-meta tile-last-run" title={meta.lastRunAt}>
          Last run: {ago} · {meta.lastItems} items · {formatBytes(meta.lastBytes)}
        </div>
      )}
      {dimmed && (
        <div className="tile-meta" style={{ color: "var(--review)", opacity: 1 }} title="Enable in Settings → Advanced → Allow PowerShell modules">
          ⚠ PowerShell modules are disabled in Settings.
        </div>
      )}
      <div className="tile-actions">
        <button type="button" className="btn btn-ghost" onClick={onEdit}>
          Edit
        </button>
        <button type="button" className="btn btn-danger" onClick={onDelete}>
          Delete
        </button>
      </div>
    </div>
  );
}

const SCROLL_DELAY_MS = 50;

/** The user's own modules: the tile grid, and the builder that creates and edits them. */
export function CustomScansPage({ modules, reloadModuleList }: Pick<ScreenProps, "modules" | "reloadModuleList">) {
  const [open, setOpen] = useState(false);
  const [editedId, setEditedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<ModuleDraft>(emptyModuleDraft);
  const [mode, setMode] = useState<BuilderMode>("form");
  const [rawText, setRawText] = useState("");
  const [inlineError, setInlineError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [psAllowed, setPsAllowed] = useState(powerShellAllowed);
  const [meta, setMeta] = useState<Record<string, ModuleMeta>>({});
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const onPrefs = () => setPsAllowed(powerShellAllowed());
    window.addEventListener(PREFS_EVENT, onPrefs);
    return () => {
      mounted.current = false;
      window.removeEventListener(PREFS_EVENT, onPrefs);
    };
  }, []);

  const loadMeta = useCallback(() => {
    api.listModuleMeta().then(
      (map) => {
        if (mounted.current && map && typeof map === "object") setMeta(map);
      },
      () => {},
    );
  }, []);
  useEffect(loadMeta, [modules, loadMeta]);
  useBackendEvent<ScanProgress>(SCAN_PROGRESS_EVENT, (event) => {
    if (event.payload?.phase === "completed") loadMeta();
  });

  const userModules = modules.filter((m) => m.builtin === false);

  const openBuilder = (next: ModuleDraft, id: string | null) => {
    setDraft(next);
    setEditedId(id);
    setMode("form");
    setRawText(rawManifestText(next, id));
    setInlineError(null);
    setOpen(true);
    setTimeout(() => {
      document.getElementById("custom-builder")?.scrollIntoView?.({ behavior: "smooth", block: "start" });
    }, SCROLL_DELAY_MS);
  };

  const closeBuilder = () => {
    setOpen(false);
    setEditedId(null);
    setDraft(emptyModuleDraft);
    setRawText("");
    setInlineError(null);
  };

  const switchMode = (next: BuilderMode) => {
    if (next === "json") {
      setRawText(rawManifestText(draft, editedId));
      setInlineError(null);
    }
    setMode(next);
  };

  const save = async (saveMode: SaveMode) => {
    const plan = planSave({ mode: saveMode, builderMode: mode, draft, rawText, editedId, powerShellAllowed: psAllowed });
    if (!plan.ok) {
      if (plan.inline) setInlineError(plan.message);
      else pushToast(plan.message, "error");
      return;
    }
    // Saving under another user module's id replaces that module's manifest.
    const other = userModules.find((m) => m.id === plan.id && m.id !== editedId);
    if (other) {
      const replace = await askConfirm({
        title: "Replace custom module?",
        message: `A custom module with the id '${plan.id}' already exists ("${other.name}"). Saving replaces its manifest.`,
        confirmLabel: "Replace",
        destructive: true,
      });
      if (!replace) return;
    }
    setBusy(true);
    try {
      await api.saveUserModule(plan.manifestJson);
      pushToast(savedToast(saveMode, editedId !== null), "success");
      closeBuilder();
      void reloadModuleList();
      if (plan.newId !== null) {
        const newId = plan.newId;
        setTimeout(() => pushToast("New module id: " + newId, "success"), SCROLL_DELAY_MS);
      }
    } catch (err) {
      pushToast("Save failed: " + errorText(err), "error");
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const remove = async (m: Manifest) => {
    if (m.builtin !== false) return;
    const confirmed = await askConfirm({
      title: "Delete custom module?",
      message: `Delete custom module "${m.name}"? You can re-import the manifest later.`,
      confirmLabel: "Delete",
      destructive: true,
    });
    if (!confirmed) return;
    try {
      await api.deleteUserModule(m.id);
      pushToast(`Deleted "${m.name}"`, "success");
      void reloadModuleList();
    } catch (err) {
      pushToast("Delete failed: " + errorText(err), "error");
    }
  };

  const openFolder = async () => {
    try {
      const path = await api.openModulesFolder();
      pushToast("Modules folder: " + path, "success");
    } catch (err) {
      pushToast("Open folder failed: " + errorText(err), "error");
    }
  };

  return (
    <div className="custom-scans-page">
      <PageHeader
        title="Custom Scans"
        icon="🛠️"
        subtitle="Build your own modules. Files, registry, duplicates, content match - and a raw JSON tab for power users."
        actions={
          <button type="button" className="btn btn-ghost" onClick={openFolder}>
            📁 Open folder
          </button>
        }
      />
      {open ? (
        <ModuleBuilder
          draft={draft}
          onDraft={(update) => setDraft(update)}
          editedId={editedId}
          mode={mode}
          onMode={switchMode}
          rawText={rawText}
          onRawText={(text) => {
            setRawText(text);
            setInlineError(null);
          }}
          inlineError={inlineError}
          busy={busy}
          powerShellAllowed={psAllowed}
          onBack={closeBuilder}
          onReset={() => setDraft({ ...emptyModuleDraft, id: editedId ?? "", engineType: draft.engineType })}
          onSave={save}
        />
      ) : (
        <div className="custom-grid">
          <button type="button" className="custom-tile create-tile" onClick={() => openBuilder(emptyModuleDraft, null)}>
            <span className="create-icon">+</span>
            <span className="create-title">Create new module</span>
            <span className="create-sub">4 engine types · raw JSON</span>
          </button>
          {userModules.map((m) => (
            <ModuleTile
              key={m.id}
              module={m}
              meta={meta[m.id]}
              powerShellAllowed={psAllowed}
              onEdit={() => openBuilder(manifestToDraft(m), m.id)}
              onDelete={() => void remove(m)}
            />
          ))}
          {userModules.length === 0 &&
            modulePresets.map((p) => (
              <button type="button" key={p.label} className="custom-tile example-tile" onClick={() => openBuilder(presetDraft(p), null)}>
                <span className="tile-icon">{p.icon}</span>
                <span className="tile-name">{p.label}</span>
                <span className="tile-cat example-tag">Example · click to use</span>
              </button>
            ))}
        </div>
      )}
    </div>
  );
}
