import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { ElevationBanner } from "../../components/ElevationBanner";
import { Pill } from "../../components/Pill";
import { offerRestorePoint } from "../../components/restorePoint";
import { Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import { useUndo } from "../../components/undo";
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

export interface TweakListProps {
  /** The categories shown; every tweak when empty. */
  categoryFilter?: readonly string[];
}

/** The tweaks of the current tab, changed one at a time or all at once. */
export function TweakList({ categoryFilter = [] }: TweakListProps) {
  const [tweaks, setTweaks] = useState<TweakState[]>([]);
  const [busy, setBusy] = useState<Record<string, boolean>>({});
  const [bulkBusy, setBulkBusy] = useState(false);
  const [explained, setExplained] = useState<TweakState | null>(null);
  const [summary, setSummary] = useState<TweakBatchSummary | null>(null);
  const undo = useUndo();
  const listRef = useRef<TweakState[]>([]);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    try {
      const answer = await api.listTweaks();
      const list = Array.isArray(answer) ? (answer as TweakState[]) : [];
      listRef.current = list;
      if (mounted.current) setTweaks(list);
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const labelOf = (id: string) => listRef.current.find((t) => t.id === id)?.label ?? id;
  const mark = (id: string, on: boolean) => {
    if (mounted.current) setBusy((b) => ({ ...b, [id]: on }));
  };

  const changeOne = async (tweak: TweakState) => {
    const apply = !tweak.tweaked;
    mark(tweak.id, true);
    try {
      if (apply) await offerRestorePoint(`Corvantix: Apply tweak ${labelOf(tweak.id)}`);
      const result = await setTweak(tweak.id, apply);
      if (!result.ok) {
        pushToast(result.message, "error");
      } else {
        undo.push({
          id: `tweak-${tweak.id}-${Date.now()}`,
          label: `Tweak: ${labelOf(tweak.id)}`,
          detail: apply ? "applied → revert" : "reverted → re-apply",
          undo: async () => {
            await setTweak(tweak.id, !apply);
            await load();
          },
        });
      }
      await load();
    } catch {
      // A rejected call shows nothing here; the switch is released below.
    } finally {
      mark(tweak.id, false);
    }
  };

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

  const groups = groupTweaks(tweaks, categoryFilter);
  const summaryClassName = summary ? summaryClass(summary) : null;

  return (
    <>
      <div className="single-scan-toolbar">
        <button type="button" className="btn ghost" disabled={bulkBusy} onClick={() => void changeAll(false)}>
          Revert all
        </button>
        <button type="button" className="btn primary" disabled={bulkBusy} onClick={() => void changeAll(true)}>
          {bulkBusy ? "Applying…" : "Apply all"}
        </button>
      </div>
      <ElevationBanner reason={ELEVATION_REASON} />
      {summary && summaryClassName && (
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
      )}
      {groups.length === 0 ? (
        <div className="tweaks-empty muted">No tweaks in this category yet.</div>
      ) : (
        groups.map((group) => (
          <Section key={group.category} title={group.category}>
            <div className="privacy-list">
              {group.tweaks.map((tweak) => (
                <div key={tweak.id} className="privacy-row" data-tweak-id={tweak.id}>
                  <div>
                    <div className="privacy-row-name">{tweak.label}</div>
                    <div className="privacy-row-desc">{tweak.description}</div>
                  </div>
                  <div className="privacy-row-pills">
                    <Pill tone={impactTone(tweak.impact)}>{tweak.impact}</Pill>
                    {tweak.requiresAdmin && <Pill tone="warn">admin</Pill>}
                    <Pill tone={tweak.tweaked ? "safe" : "muted"}>{tweak.tweaked ? "applied" : "default"}</Pill>
                  </div>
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
                    <button
                      type="button"
                      role="switch"
                      aria-checked={tweak.tweaked}
                      aria-label={tweak.label}
                      className={`toggle-switch${tweak.tweaked ? " on" : ""}`}
                      disabled={busy[tweak.id] === true}
                      onClick={() => void changeOne(tweak)}
                    >
                      <span className="toggle-knob" />
                    </button>
                  </div>
                </div>
              ))}
            </div>
          </Section>
        ))
      )}
      <TweakExplainModal tweak={explained} onClose={() => setExplained(null)} />
    </>
  );
}
