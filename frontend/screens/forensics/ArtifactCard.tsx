import type { MouseEvent } from "react";
import { joinClasses } from "../../components/Section";
import { artifactDescription, artifactTitle, categoryIcon } from "./artifactCatalog";
import type { ArtifactInfo, Wire } from "./forensicTypes";
import { RecordTable } from "./RecordTable";
import { countText } from "./recordText";

/** What the open card holds: the read under way, its failure or its page. */
export interface OpenRead {
  reading: boolean;
  error: string | null;
  page: Wire | null;
  expanded: ReadonlySet<string>;
}

function ReadResults({
  read,
  onRescan,
  onToggle,
}: {
  read: OpenRead;
  onRescan: () => void;
  onToggle: (recordId: string) => void;
}) {
  const { page } = read;
  const warnings = page?.stats.warnings ?? [];
  return (
    // Clicks on the records and their buttons are not clicks on the card.
    <div className="forensics-card-results" onClick={(e) => e.stopPropagation()}>
      {read.reading && <div className="forensics-card-reading">Scanning…</div>}
      {!read.reading && read.error !== null && <div className="forensics-state-error">{`Scan failed: ${read.error}`}</div>}
      {!read.reading && page !== null && (
        <>
          <div className="forensics-stats">
            <span>
              <strong>{page.records.length}</strong> records
            </span>
            <span>
              <strong>{page.stats.scannedSources}</strong>
              {page.stats.scannedSources === 1 ? " source" : " sources"} scanned
            </span>
            <span>
              <strong>{page.stats.durationMs}</strong> ms
            </span>
            {page.stats.truncated && <span className="forensics-badge-warn">truncated</span>}
            {warnings.length > 0 && (
              <span className="forensics-badge-warn" title={warnings.join("\n")}>
                {countText(warnings.length, "warning", "warnings")}
              </span>
            )}
            <button type="button" className="btn ghost small" title="Re-run scan" onClick={onRescan}>
              ↻ Re-scan
            </button>
          </div>
          {page.records.length === 0 ? (
            <div className="forensics-card-empty">
              No records found. This is normal for clean systems or empty source locations.
            </div>
          ) : (
            <RecordTable records={page.records} expanded={read.expanded} onToggle={onToggle} />
          )}
          {warnings.length > 0 && (
            <details className="forensics-warnings">
              <summary>{countText(warnings.length, "warning", "warnings")}</summary>
              <ul>
                {warnings.map((w, i) => (
                  <li key={i}>{w}</li>
                ))}
              </ul>
            </details>
          )}
        </>
      )}
      <div className="forensics-card-results-note">Read-only view. Each scan is recorded to the forensic audit log.</div>
    </div>
  );
}

export interface ArtifactCardProps {
  artifact: ArtifactInfo;
  /** The open card's read; null while the card is closed. */
  open: OpenRead | null;
  onRead: () => void;
  onClose: () => void;
  onToggle: (recordId: string) => void;
}

/** One collector of the catalogue; opened, it shows the first page of its records. */
export function ArtifactCard({ artifact, open, onRead, onClose, onToggle }: ArtifactCardProps) {
  const run = (e: MouseEvent) => {
    e.stopPropagation();
    onRead();
  };
  return (
    <div
      className={joinClasses("forensics-card", open !== null && "forensics-card-active")}
      data-artifact-id={artifact.id}
      onClick={open === null ? onRead : undefined}
    >
      <div className="forensics-card-head">
        <span className="forensics-card-icon" aria-hidden="true">
          {categoryIcon(artifact.category)}
        </span>
        <span className="forensics-card-title">{artifactTitle(artifact.id)}</span>
        {artifact.requiresAdmin && (
          <span className="forensics-badge forensics-badge-admin" title="Requires admin to read fully">
            🛡 admin
          </span>
        )}
      </div>
      {open !== null && (
        <button
          type="button"
          className="forensics-card-close"
          aria-label="Collapse"
          title="Collapse"
          onClick={(e) => {
            e.stopPropagation();
            onClose();
          }}
        >
          ✕
        </button>
      )}
      <div className="forensics-card-desc">{artifactDescription(artifact)}</div>
      <div className="forensics-card-meta">
        <code>{artifact.id}</code>
      </div>
      {open === null ? (
        <button type="button" className="btn primary forensics-card-run" onClick={run}>
          Run scan
        </button>
      ) : (
        <ReadResults read={open} onRescan={onRead} onToggle={onToggle} />
      )}
    </div>
  );
}
