import { useEffect, useMemo, useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { Section } from "../../components/Section";
import { pushToast, useLoadErrorToast } from "../../components/toasts";
import { DriftDiffSection } from "./DriftDiffSection";
import { choosePair, comparable, diffSections, NO_PAIR, snapshotTimeText, type DriftPair } from "./driftRules";
import type { DriftDiff, DriftSnapshotSummary } from "./forensicTypes";

export const DRIFT_CACHE_KEY = "page:drift";

const loadSnapshots = () => api.driftListSnapshots() as Promise<DriftSnapshotSummary[]>;

/** The drift snapshots: take one, compare any two, delete one after asking. */
export function DriftView() {
  const view = watchPageData<DriftSnapshotSummary[]>(DRIFT_CACHE_KEY, loadSnapshots);
  const list = useMemo(() => (Array.isArray(view.data) ? view.data : []), [view.data]);
  const [capturing, setCapturing] = useState(false);
  const [pair, setPair] = useState<DriftPair>(NO_PAIR);
  const [diff, setDiff] = useState<DriftDiff | null>(null);
  const [comparing, setComparing] = useState(false);
  // Each new load error once; the list already shown stays.
  useLoadErrorToast(view.error, "Failed: ");

  useEffect(() => {
    setPair((chosen) => choosePair(list, chosen));
  }, [list]);

  // Only the comparison of the pair shown may store its diff; the old diff stays until then.
  const { before, after } = pair;
  useEffect(() => {
    const chosen = { before, after };
    if (!comparable(chosen)) {
      setDiff(null);
      setComparing(false);
      return;
    }
    let current = true;
    setComparing(true);
    (api.driftDiff(chosen.before, chosen.after) as Promise<DriftDiff | null>).then(
      (answer) => {
        if (!current) return;
        setDiff(answer);
        setComparing(false);
      },
      (error: unknown) => {
        if (!current) return;
        pushToast(`Diff failed: ${errorText(error)}`, "error");
        setComparing(false);
      },
    );
    return () => {
      current = false;
    };
  }, [before, after]);

  const reload = () => {
    // The cache keeps the error; the toast above reports it.
    view.reload().catch(() => {});
  };

  const capture = async () => {
    setCapturing(true);
    const release = busyTracker.markBusy("forensics-hub");
    try {
      await api.driftTakeSnapshot();
      pushToast("Snapshot captured", "success");
      reload();
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    } finally {
      release();
      setCapturing(false);
    }
  };

  const remove = async (file: string) => {
    const confirmed = await askConfirm({
      title: "Delete snapshot?",
      message: `Delete the drift snapshot "${file}"? This cannot be undone.`,
      confirmLabel: "Delete",
      destructive: true,
    });
    if (!confirmed) return;
    try {
      const deleted = await api.driftDeleteSnapshot(file);
      if (deleted === true) pushToast("Snapshot deleted", "success");
      else pushToast("Snapshot could not be deleted", "error");
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    }
    reload();
  };

  return (
    <div className="drift-view">
      <div className="single-scan-toolbar">
        <button type="button" className="btn primary" disabled={capturing} onClick={() => void capture()}>
          {capturing ? "Capturing…" : "Take snapshot"}
        </button>
      </div>
      <Section title="Snapshots">
        {list.length === 0 ? (
          <EmptyState
            icon="📸"
            title="No snapshots yet"
            body="Take a snapshot now to start tracking drift over time."
          />
        ) : (
          <div className="drift-table" role="table" aria-label="Drift snapshots">
            <div className="drift-row drift-head" role="row">
              {["Timestamp", "Apps", "Startup", "Services", "Tasks", "Drivers", "Compare", ""].map((h, i) => (
                <span key={i} role="columnheader">
                  {h}
                </span>
              ))}
            </div>
            {list.map((s) => (
              <div key={s.file} className="drift-row" role="row" data-file={s.file}>
                <span role="cell">{snapshotTimeText(s.timestamp)}</span>
                <span role="cell">{s.apps}</span>
                <span role="cell">{s.startup}</span>
                <span role="cell">{s.services}</span>
                <span role="cell">{s.tasks}</span>
                <span role="cell">{s.drivers}</span>
                <span role="cell" className="drift-compare">
                  <label>
                    <input
                      type="radio"
                      name="before"
                      checked={pair.before === s.file}
                      onChange={() => setPair((p) => ({ ...p, before: s.file }))}
                    />
                    before
                  </label>
                  <label>
                    <input
                      type="radio"
                      name="after"
                      checked={pair.after === s.file}
                      onChange={() => setPair((p) => ({ ...p, after: s.file }))}
                    />
                    after
                  </label>
                </span>
                <span role="cell">
                  <button type="button" className="btn ghost small" onClick={() => void remove(s.file)}>
                    Delete
                  </button>
                </span>
              </div>
            ))}
          </div>
        )}
      </Section>
      {comparing && (
        <Section>
          <span className="drift-comparing">Comparing…</span>
        </Section>
      )}
      {diff !== null &&
        diffSections(diff).map((s) => (
          <DriftDiffSection key={s.title} title={s.title} added={s.added} removed={s.removed} />
        ))}
    </div>
  );
}
