import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { pickSavePath } from "../../bridge/dialogs";
import { errorText } from "../../bridge/errorText";
import type { AuditLogQuery } from "../../bridge/types";
import { askConfirm } from "../../components/confirm";
import { Dropdown } from "../../components/Dropdown";
import { EmptyState } from "../../components/EmptyState";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import { AUDIT_PAGE_SIZE, auditTime, entriesText, exportFileName, showingText } from "./auditLog";

/** The audit log, fifty entries a page, newest first, with a search and an action filter. */
export function AuditLogPage() {
  const [result, setResult] = useState<AuditLogQuery | null>(null);
  const [offset, setOffset] = useState(0);
  const [action, setAction] = useState("");
  const [search, setSearch] = useState("");
  const [reading, setReading] = useState(false);
  // Reads are numbered: a late answer to an older query never replaces a newer one.
  const latestRead = useRef(0);
  const live = useRef(true);

  const read = useCallback(async () => {
    const ticket = ++latestRead.current;
    setReading(true);
    try {
      const answer = await api.auditLogRead(
        AUDIT_PAGE_SIZE,
        offset,
        action === "" ? undefined : action,
        search === "" ? undefined : search,
      );
      if (live.current && ticket === latestRead.current) setResult(answer);
    } catch (error) {
      if (live.current && ticket === latestRead.current) pushToast(`Failed: ${errorText(error)}`, "error");
    } finally {
      if (live.current && ticket === latestRead.current) setReading(false);
    }
  }, [offset, action, search]);

  useEffect(() => {
    void read();
  }, [read]);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const total = result?.total ?? 0;
  const entries = result?.entries ?? [];
  const actions = result?.actions ?? [];
  const pageBytes = entries.reduce((sum, e) => sum + (Number(e.bytes) || 0), 0);

  const exportCsv = async () => {
    try {
      const target = await pickSavePath(exportFileName(), { name: "CSV", extensions: ["csv"] });
      if (target === null) return;
      const rows = await api.auditLogExportCsv(target);
      pushToast(`Exported ${rows} rows`, "success");
    } catch (error) {
      pushToast(`Export failed: ${errorText(error)}`, "error");
    }
  };

  const clear = async () => {
    const ok = await askConfirm({
      title: "Clear audit log?",
      message: "This permanently removes the entire audit log. The action cannot be undone.",
      confirmLabel: "Clear log",
      destructive: true,
    });
    if (!ok) return;
    try {
      await api.clearAuditLog();
      pushToast("Audit log cleared", "success");
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
      return;
    }
    // At offset 0 already, setting it changes nothing, so read here as well.
    if (offset === 0) void read();
    else setOffset(0);
  };

  return (
    <div className="page audit-page">
      <PageHeader
        icon="📜"
        title="Audit Log"
        subtitle="Every destructive action Corvantix performs is recorded here. Nothing leaves your machine."
        badge={total > 0 ? entriesText(total) : undefined}
        actions={
          <>
            <button type="button" className="btn ghost" disabled={total === 0} onClick={() => void exportCsv()}>
              Export CSV
            </button>
            <button type="button" className="btn ghost" disabled={total === 0} onClick={() => void clear()}>
              Clear
            </button>
            <button type="button" className="btn ghost" disabled={reading} onClick={() => void read()}>
              {reading ? "Reading…" : "Refresh"}
            </button>
          </>
        }
      />
      <div className="filter-row">
        <input
          className="text-input"
          placeholder="Search target or action…"
          aria-label="Search target or action"
          value={search}
          onChange={(event) => {
            setSearch(event.target.value);
            setOffset(0);
          }}
        />
        <Dropdown
          title="Filter by audit action"
          triggerIcon="📋"
          value={action}
          onChange={(v) => {
            setAction(v);
            setOffset(0);
          }}
          options={[
            { value: "", label: "All actions", hint: `${actions.length} unique` },
            ...actions.map((a) => ({ value: a, label: a })),
          ]}
        />
      </div>
      {entries.length === 0 ? (
        <EmptyState
          icon="📜"
          title="No audit entries"
          body="Nothing matches your filter, or no destructive actions have run yet."
        />
      ) : (
        <Section meta={<Pill tone="muted">{`${formatBytes(pageBytes)} on this page`}</Pill>}>
          <div className="audit-table" role="table">
            <div className="audit-row audit-head" role="row">
              <span role="columnheader">Timestamp</span>
              <span role="columnheader">Action</span>
              <span role="columnheader">Target</span>
              <span role="columnheader">Bytes</span>
              <span role="columnheader">Result</span>
            </div>
            {entries.map((entry, index) => (
              <div
                key={`${offset + index}`}
                className={entry.ok ? "audit-row" : "audit-row audit-failed"}
                role="row"
              >
                <span role="cell" className="audit-mono">
                  {auditTime(entry.ts)}
                </span>
                <span role="cell">
                  <Pill tone={entry.ok ? "muted" : "risky"}>{entry.action}</Pill>
                </span>
                <span role="cell" className="audit-target" title={entry.target}>
                  {entry.target}
                </span>
                <span role="cell" className="audit-mono">
                  {entry.bytes === 0 ? "-" : formatBytes(entry.bytes)}
                </span>
                <span role="cell">
                  {entry.ok ? (
                    <Pill tone="safe">ok</Pill>
                  ) : (
                    <span title={entry.error ?? ""}>
                      <Pill tone="risky">fail</Pill>
                    </span>
                  )}
                </span>
              </div>
            ))}
          </div>
          <div className="audit-footer">
            <span className="audit-footer-text" data-testid="audit-showing">
              {showingText(offset, entries.length, total)}
            </span>
            <span className="audit-footer-actions">
              <button
                type="button"
                className="btn ghost small"
                disabled={offset === 0}
                onClick={() => setOffset(Math.max(0, offset - AUDIT_PAGE_SIZE))}
              >
                ← Newer
              </button>
              <button
                type="button"
                className="btn ghost small"
                disabled={offset + AUDIT_PAGE_SIZE >= total}
                onClick={() => setOffset(offset + AUDIT_PAGE_SIZE)}
              >
                Older →
              </button>
            </span>
          </div>
        </Section>
      )}
    </div>
  );
}
