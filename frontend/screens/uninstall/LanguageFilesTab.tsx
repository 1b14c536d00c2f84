import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import { LanguageRow } from "./LanguageRow";
import {
  formatLanguageSize,
  languageConfirmMessage,
  type LanguageFilesReport,
  type LanguagePack,
  type LanguageRemoval,
} from "./languageRules";

function asReport(answer: unknown): LanguageFilesReport {
  const r = (answer ?? {}) as Partial<LanguageFilesReport>;
  return {
    entries: Array.isArray(r.entries) ? r.entries : [],
    systemDefault: r.systemDefault ?? null,
    totalBytes: typeof r.totalBytes === "number" ? r.totalBytes : 0,
    idleBytes: typeof r.idleBytes === "number" ? r.idleBytes : 0,
  };
}

/** The display languages with the space of their folders, removed one pack at a time. */
export function LanguageFilesTab() {
  const [report, setReport] = useState<LanguageFilesReport | null>(null);
  const [loading, setLoading] = useState(true);
  const [reloading, setReloading] = useState(false);
  const [busyCode, setBusyCode] = useState<string | null>(null);
  const mounted = useRef(true);

  const load = useCallback(async (silent: boolean) => {
    if (silent) setReloading(true);
    try {
      const answer = await api.languageFilesList();
      if (mounted.current) setReport(asReport(answer));
    } catch (error) {
      // The previous report stays.
      pushToast(`Couldn't read language inventory: ${errorText(error)}`, "error");
    } finally {
      if (mounted.current) {
        setLoading(false);
        setReloading(false);
      }
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void load(false);
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const entries = report?.entries ?? [];

  const remove = async (entry: LanguagePack) => {
    if (entry.active || entry.systemDefault) return;
    if (entries.length <= 1) {
      pushToast("Refusing to remove the only installed language", "error");
      return;
    }
    const confirmed = await askConfirm({
      title: `Remove ${entry.displayName}?`,
      message: languageConfirmMessage(entry.code),
      confirmLabel: `Remove ${entry.code}`,
      destructive: true,
    });
    if (!confirmed) return;
    setBusyCode(entry.code);
    try {
      const result = (await api.languageFilesRemove(entry.code)) as LanguageRemoval;
      if (result.ok) pushToast(`Removed ${entry.displayName}`, "success");
      else pushToast(result.message || `Failed to remove ${entry.code}`, "error");
    } catch (error) {
      pushToast(`Failed to remove ${entry.code}: ${errorText(error)}`, "error");
    } finally {
      if (mounted.current) setBusyCode(null);
    }
    await load(true);
  };

  const n = entries.length;
  return (
    <div className="lang-embed">
      <div className="lang-embed-toolbar">
        <button type="button" className="btn ghost" disabled={loading || reloading} onClick={() => void load(true)}>
          {reloading ? "Rescanning…" : "Rescan"}
        </button>
      </div>
      {loading || reloading ? (
        <LoadingIndicator
          title="Reading System32 locale folders…"
          body="Walking C:\\Windows\\System32\\<locale>\\ for non-active language packs to free up disk space."
        />
      ) : n === 0 ? (
        <EmptyState
          icon="🌐"
          title="No language folders found"
          body="Corvantix couldn't enumerate %SystemRoot%\System32 - this usually means the folder is not accessible to the current user."
        />
      ) : (
        <Section
          title={`${n} language${n === 1 ? "" : "s"} installed`}
          subtitle={
            <>
              Total: <b>{formatLanguageSize(report?.totalBytes ?? 0)}</b>
              {(report?.idleBytes ?? 0) > 0 && (
                <>
                  {" · "}
                  <span className="muted">Idle (non-active): </span>
                  <b>{formatLanguageSize(report?.idleBytes ?? 0)}</b>
                </>
              )}
              {report?.systemDefault && (
                <>
                  {" · "}
                  <span className="muted">System default: </span>
                  {report.systemDefault}
                </>
              )}
            </>
          }
        >
          <div className="lang-table" role="table">
            <div className="lang-row lang-head" role="row">
              <span>Code</span>
              <span>Language</span>
              <span>Status</span>
              <span className="lang-num">Files</span>
              <span className="lang-num">Size</span>
              <span className="lang-actions">Action</span>
            </div>
            {entries.map((entry) => (
              <LanguageRow
                key={entry.code}
                entry={entry}
                busy={busyCode === entry.code}
                disabled={busyCode !== null && busyCode !== entry.code}
                onlyOne={n <= 1}
                onRemove={(e) => void remove(e)}
              />
            ))}
          </div>
          <div className="lang-footnote">
            <b>Note:</b> Most MUI files are hardlinked into WinSxS, so removing a language with DISM may free less than
            the on-disk size shown. The active UI language and the system default are never removable from this view.
          </div>
        </Section>
      )}
    </div>
  );
}
