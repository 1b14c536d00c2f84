import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import type { AuditEntry, RegistryBackupFile } from "../../bridge/types";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import { formatBytes, formatTimeAgo } from "../../lib/format";
import type { ScreenProps } from "../../shell/screens";
import { entriesText } from "./auditLog";

const RECYCLED_READ = 200;
const RECYCLED_SHOWN = 50;

// Opening and revealing report nothing: Explorer shows the outcome itself.
const quietly = (run: () => Promise<unknown>) => {
  run().catch(() => {});
};

/** The ways back: .reg backups to import again, what went to the Recycle Bin, and the drift snapshots. */
export function RecoveryPage({ setPage }: Pick<ScreenProps, "setPage">) {
  const [backups, setBackups] = useState<RegistryBackupFile[]>([]);
  const [recycled, setRecycled] = useState<AuditEntry[]>([]);
  const [reading, setReading] = useState(false);
  const [restoring, setRestoring] = useState<string | null>(null);
  const live = useRef(true);

  const load = useCallback(async () => {
    setReading(true);
    try {
      // Both reads at once, applied together.
      const [files, log] = await Promise.all([
        api.listRegistryBackups(),
        api.auditLogRead(RECYCLED_READ, 0, "recycle"),
      ]);
      if (!live.current) return;
      setBackups(Array.isArray(files) ? files : []);
      setRecycled((log?.entries ?? []).filter((e) => e.ok === true));
    } catch (error) {
      if (live.current) pushToast(`Failed to load recovery data: ${errorText(error)}`, "error");
    } finally {
      if (live.current) setReading(false);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void load();
    return () => {
      live.current = false;
    };
  }, [load]);

  const restore = async (backup: RegistryBackupFile) => {
    const ok = await askConfirm({
      title: "Restore registry backup?",
      message: `This will run "reg import" to merge ${backup.name} back into the registry. Existing values may be overwritten.`,
      confirmLabel: "Restore",
    });
    if (!ok) return;
    setRestoring(backup.path);
    try {
      await api.restoreRegistryBackup(backup.path);
      pushToast(`Restored ${backup.name}`, "success");
    } catch (error) {
      pushToast(`Restore failed: ${errorText(error)}`, "error");
    } finally {
      // A later restore may have taken the mark meanwhile; leave that one.
      if (live.current) setRestoring((mark) => (mark === backup.path ? null : mark));
    }
  };

  const backupBytes = backups.reduce((sum, b) => sum + (Number(b.bytes) || 0), 0);

  return (
    <div className="page recovery-page">
      <PageHeader
        icon="♻️"
        title="Recovery Center"
        subtitle="Undo paths for everything Corvantix recorded. Files go to the Recycle Bin; registry edits are exported to .reg backups before deletion."
        actions={
          <button type="button" className="btn ghost" disabled={reading} onClick={() => void load()}>
            {reading ? "Reading…" : "Refresh"}
          </button>
        }
      />

      <Section
        title="Registry backups"
        meta={
          <>
            <Pill tone="muted">{`${backups.length} files`}</Pill>
            <Pill tone="muted">{formatBytes(backupBytes)}</Pill>
            <button type="button" className="btn ghost small" onClick={() => quietly(api.openRegistryBackupsFolder)}>
              Open folder
            </button>
          </>
        }
      >
        <p className="section-desc">
          Every registry change Corvantix makes exports a .reg file here first. Restoring runs reg.exe import.
        </p>
        {backups.length === 0 ? (
          <EmptyState
            icon="🗝️"
            title="No registry backups yet"
            body="Backups are created automatically the first time you delete a registry value."
          />
        ) : (
          <ul className="recovery-list" aria-label="Registry backups">
            {backups.map((b) => (
              <li className="recovery-row" key={b.path}>
                <div>
                  <div className="recovery-row-name">{b.name}</div>
                  <div className="recovery-row-meta">{`${formatTimeAgo(b.modified)} · ${formatBytes(b.bytes)}`}</div>
                </div>
                <div className="recovery-row-actions">
                  <button
                    type="button"
                    className="btn ghost small"
                    title="Reveal in Explorer"
                    onClick={() => quietly(() => api.revealPath(b.path))}
                  >
                    Reveal
                  </button>
                  <button
                    type="button"
                    className="btn primary small"
                    disabled={restoring === b.path}
                    onClick={() => void restore(b)}
                  >
                    {restoring === b.path ? "Restoring…" : "Restore"}
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
      </Section>

      <Section
        title="Recently recycled files"
        meta={
          <>
            <Pill tone="muted">{entriesText(recycled.length)}</Pill>
            <button type="button" className="btn ghost small" onClick={() => quietly(api.openRecycleBin)}>
              Open Recycle Bin
            </button>
          </>
        }
      >
        <p className="section-desc">
          Restoring files happens through Windows Recycle Bin (right-click → Restore). Corvantix lists what was sent
          there in case you forgot.
        </p>
        {recycled.length === 0 ? (
          <EmptyState
            icon="♻️"
            title="No recycled files in audit log"
            body="When you clean files, they're sent to the Recycle Bin and listed here."
          />
        ) : (
          <>
            <ul className="recovery-list" aria-label="Recycled files">
              {recycled.slice(0, RECYCLED_SHOWN).map((e, index) => (
                <li className="recovery-row" key={`${index}:${e.target}`}>
                  <div>
                    <div className="audit-mono" title={e.target}>
                      {e.target}
                    </div>
                    <div className="recovery-row-meta">
                      {formatTimeAgo(e.ts)}
                      {e.bytes > 0 && ` · ${formatBytes(e.bytes)}`}
                    </div>
                  </div>
                  <div className="recovery-row-actions">
                    <button
                      type="button"
                      className="btn ghost small"
                      title="Reveal original location"
                      onClick={() => quietly(() => api.revealPath(e.target))}
                    >
                      Reveal
                    </button>
                  </div>
                </li>
              ))}
            </ul>
            {recycled.length > RECYCLED_SHOWN && (
              <div className="recovery-more">
                {`Showing ${RECYCLED_SHOWN} of ${recycled.length}. Open the Audit Log for the full list.`}
              </div>
            )}
          </>
        )}
      </Section>

      <Section title="Drift snapshots">
        <p className="section-desc">
          Drift records the state of your installed apps, services, scheduled tasks, and startup items. Use it to see
          what changed since your last snapshot.
        </p>
        <div className="recovery-callout">
          <span className="recovery-callout-icon" aria-hidden="true">
            📸
          </span>
          <div>
            <div className="recovery-callout-title">Compare or restore from a snapshot</div>
            <div className="recovery-callout-sub">
              The Drift page lists every snapshot and shows added/removed items between any two.
            </div>
          </div>
          <button type="button" className="btn primary small" onClick={() => setPage("drift")}>
            Open Drift
          </button>
        </div>
      </Section>
    </div>
  );
}
