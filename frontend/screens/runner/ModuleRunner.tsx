import { useCallback, useEffect, useRef } from "react";
import { errorText } from "../../bridge/errorText";
import type { Manifest } from "../../bridge/types";
import { EmptyState } from "../../components/EmptyState";
import { PageHeader } from "../../components/PageHeader";
import { pushToast } from "../../components/toasts";
import { formatTimeAgo } from "../../lib/format";
import { scanRegistry, watchScanState, type ScanRegistry } from "../../state/scanRegistry";
import { lastScanFacts, lastScanTail, scanDelta } from "./lastScan";
import { ScanProgress } from "./ScanProgress";
import { ScanResults } from "./ScanResults";
import { watchScanProgress } from "./watchScanProgress";

export interface ModuleRunnerProps {
  /** The module to scan; none when the module list lacks it. */
  module: Manifest | null | undefined;
  title: string;
  subtitle?: string;
  /** Inside a hub tab: no page header, the control in a toolbar row. */
  embedded?: boolean;
  registry?: ScanRegistry;
}

const TEXT_INPUT_TYPES = new Set([
  "",
  "text",
  "search",
  "email",
  "url",
  "password",
  "tel",
  "number",
]);

/** Whether keys typed now go into a text field, where Ctrl+Enter belongs to the field. */
export function typingInTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(target.type);
  return target.isContentEditable;
}

/** Scans one cleaning module through the scan registry and cleans what it found. */
export function ModuleRunner({
  module,
  title,
  subtitle,
  embedded = false,
  registry = scanRegistry,
}: ModuleRunnerProps) {
  const moduleId = module?.id ?? null;
  const state = watchScanState(moduleId, registry);
  const progress = watchScanProgress(moduleId, state.scanning);
  const history = moduleId ? registry.getHistory(moduleId) : null;

  const scan = useCallback(() => {
    if (!moduleId) return;
    registry.run(moduleId).catch((error: unknown) => {
      // A run cancelled meanwhile stores nothing, and its late failure says nothing new.
      if (registry.get(moduleId).error === null) return;
      pushToast(`Scan failed: ${errorText(error)}`, "error");
    });
  }, [moduleId, registry]);

  const cancel = useCallback(() => {
    if (!module) return;
    registry.cancel(module.id);
    pushToast(`${module.name} scan cancelled`, "success");
  }, [module, registry]);

  // The shortcut reads the newest state without binding the listener anew.
  const latest = useRef({ scanning: state.scanning, scan, cancel });
  latest.current = { scanning: state.scanning, scan, cancel };
  useEffect(() => {
    if (!moduleId) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Enter" || !(event.ctrlKey || event.metaKey)) return;
      if (typingInTextField(event.target) || typingInTextField(document.activeElement)) return;
      event.preventDefault();
      if (latest.current.scanning) latest.current.cancel();
      else latest.current.scan();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [moduleId]);

  const control = state.scanning ? (
    <div className="scan-control">
      <button type="button" className="btn ghost" onClick={cancel}>
        Cancel
      </button>
      <button type="button" className="btn primary" disabled>
        <span className="btn-spinner" aria-hidden="true" /> Scanning…
      </button>
    </div>
  ) : (
    <button
      type="button"
      className="btn primary"
      title="Ctrl+Enter"
      disabled={!module}
      onClick={scan}
    >
      {state.result ? "↻ Rescan" : "▶ Scan"}
    </button>
  );

  const facts = state.scanning ? null : lastScanFacts(state, history);
  const delta = facts ? scanDelta(state) : null;

  return (
    <div className="module-runner">
      {embedded ? (
        <div className="single-scan-toolbar">{control}</div>
      ) : (
        <PageHeader
          title={title}
          icon={module?.icon}
          subtitle={subtitle ?? module?.description ?? ""}
          actions={control}
        />
      )}
      {facts && (
        <div className="last-scan-pill">
          <span className="dot" aria-hidden="true" />
          <span>
            Last scanned <strong>{formatTimeAgo(facts.at)}</strong>
            {lastScanTail(facts)}
          </span>
          {delta && (
            <span className={`delta-pill ${delta.up ? "delta-up" : "delta-down"}`}>{delta.text}</span>
          )}
        </div>
      )}
      {state.scanning && module && (
        <ScanProgress progress={progress} icon={module.icon} moduleName={module.name} />
      )}
      {!module && (
        <EmptyState
          icon="📭"
          title="Module not found"
          body="This module isn't loaded. Refresh modules from Settings."
        />
      )}
      {state.result && moduleId && (
        <ScanResults result={state.result} onCleaned={() => registry.reset(moduleId)} />
      )}
    </div>
  );
}
