import { useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { Pill } from "../../components/Pill";
import { offerRestorePoint } from "../../components/restorePoint";
import { pushToast } from "../../components/toasts";
import { ToggleList, type ToggleListView } from "../../components/ToggleList";
import { useToggleList, type ToggleListSource } from "../../components/useToggleList";
import { impactTone } from "../privacy/privacyRules";
import { TweakExplainModal } from "./TweakExplainModal";
import {
  bulkToast,
  groupTweaks,
  summaryClass,
  type TweakBatchSummary,
  type TweakFailure,
  type TweakResult,
  type TweakState,
} from "./tweakRules";

const ELEVATION_REASON =
  "Several Security and System tweaks (SMBv1, NTLMv2, long-path support, AutoRun, Defender PUA, Remote Assistance, hide last sign-in, fast shutdown, lock screen, USB selective suspend, Windows Update reboot policy, Edge startup boost, etc.) write to HKLM and require admin. HKCU tweaks apply without elevation.";

function setTweak(id: string, apply: boolean): Promise<TweakResult> {
  return api.setTweak(id, apply) as Promise<TweakResult>;
}

const VIEW: ToggleListView = {
  onAllText: "Apply all",
  elevationReason: ELEVATION_REASON,
  idAttribute: "data-tweak-id",
};

const SOURCE: ToggleListSource<TweakState> = {
  list: () => api.listTweaks(),
  set: setTweak,
  isOn: (tweak) => tweak.tweaked,
  texts: {
    restorePoint: (label) => `Corvantix: Apply tweak ${label}`,
    undoArea: "tweak",
    undoLabel: (label) => `Tweak: ${label}`,
    undoDetail: (apply) => (apply ? "applied → revert" : "reverted → re-apply"),
  },
};

export interface TweakListProps {
  /** The categories shown; every tweak when empty. */
  categoryFilter?: readonly string[];
}

/** The tweaks of the current tab, changed one at a time or all at once. */
export function TweakList({ categoryFilter = [] }: TweakListProps) {
  const list = useToggleList(SOURCE);
  const { items, listRef, mounted, load, setBulkBusy, undo } = list;
  const [explained, setExplained] = useState<TweakState | null>(null);
  const [summary, setSummary] = useState<TweakBatchSummary | null>(null);

  const changeAll = async (apply: boolean) => {
    if (apply) await offerRestorePoint("Corvantix: Apply all tweaks");
    setBulkBusy(true);
    const verb = apply ? "Applied" : "Reverted";
    const succeeded: string[] = [];
    const failures: TweakFailure[] = [];
    const tab = groupTweaks(listRef.current, categoryFilter).flatMap((g) => g.tweaks);
    const inListOrder = listRef.current.filter((t) => tab.includes(t));
    for (const tweak of inListOrder) {
      if (tweak.tweaked === apply) continue;
      try {
        const result = await setTweak(tweak.id, apply);
        if (result.ok) succeeded.push(tweak.id);
        else failures.push({ id: tweak.id, label: tweak.label, message: result.message || "unknown error" });
      } catch (error) {
        failures.push({ id: tweak.id, label: tweak.label, message: errorText(error) });
      }
    }
    await load();
    if (succeeded.length > 0) {
      undo.push({
        id: `tweak-bulk-${Date.now()}`,
        label: `Tweaks: ${verb} ${succeeded.length} tweak(s)`,
        undo: async () => {
          for (const id of succeeded) await setTweak(id, !apply);
          await load();
        },
      });
    }
    const done: TweakBatchSummary = { verb, succeeded: succeeded.length, failures };
    const toast = bulkToast(done);
    pushToast(toast.text, toast.error ? "error" : "success");
    if (mounted.current) {
      setSummary(done);
      setBulkBusy(false);
    }
  };

  const groups = groupTweaks(items, categoryFilter);
  const summaryClassName = summary ? summaryClass(summary) : null;

  return (
    <ToggleList
      list={list}
      view={VIEW}
      groups={groups.map((group) => ({ category: group.category, items: group.tweaks }))}
      onChangeAll={(apply) => void changeAll(apply)}
      pills={(tweak) => (
        <>
          <Pill tone={impactTone(tweak.impact)}>{tweak.impact}</Pill>
          {tweak.requiresAdmin && <Pill tone="warn">admin</Pill>}
          <Pill tone={tweak.tweaked ? "safe" : "muted"}>{tweak.tweaked ? "applied" : "default"}</Pill>
        </>
      )}
      actions={(tweak, toggle) => (
        <div className="tweaks-row-actions">
          <button
            type="button"
            className="btn ghost small tweaks-explain"
            title="Explain with local AI"
            aria-label={`Explain ${tweak.label}`}
            onClick={() => setExplained(tweak)}
          >
            🤖
          </button>
          {toggle}
        </div>
      )}
      notice={
        summary &&
        summaryClassName && (
          <div className={summaryClassName} role="status">
            <div className="tweaks-batch-summary-head">
              <span>
                <strong>Last batch: </strong>
                {`${summary.verb} ${summary.succeeded} • ${summary.failures.length} failed`}
              </span>
              <button
                type="button"
                className="btn ghost small"
                aria-label="Dismiss batch summary"
                onClick={() => setSummary(null)}
              >
                ✕
              </button>
            </div>
            {summary.failures.length > 0 && (
              <ul className="tweaks-batch-failures">
                {summary.failures.map((f) => (
                  <li key={f.id}>
                    <span className="tweaks-batch-failure-label">{f.label}</span>
                    <span className="muted">{` - ${f.message}`}</span>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )
      }
      empty={<div className="tweaks-empty muted">No tweaks in this category yet.</div>}
    >
      <TweakExplainModal tweak={explained} onClose={() => setExplained(null)} />
    </ToggleList>
  );
}
