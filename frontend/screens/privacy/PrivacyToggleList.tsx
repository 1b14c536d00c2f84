import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { ElevationBanner } from "../../components/ElevationBanner";
import { Pill } from "../../components/Pill";
import { offerRestorePoint } from "../../components/restorePoint";
import { Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import { useUndo } from "../../components/undo";
import {
  groupToggles,
  impactTone,
  type PrivacyToggleResult,
  type PrivacyToggleState,
} from "./privacyRules";

const ELEVATION_REASON =
  "Several machine-wide privacy settings (Telemetry, AdvertisingID HKLM scope, etc.) require admin. Personal HKCU toggles still work without elevation.";

function setToggle(id: string, harden: boolean): Promise<PrivacyToggleResult> {
  return api.setPrivacyToggle(id, harden) as Promise<PrivacyToggleResult>;
}

/** The privacy toggles by category, changed one at a time or all at once. */
export function PrivacyToggleList() {
  const [toggles, setToggles] = useState<PrivacyToggleState[]>([]);
  const [busy, setBusy] = useState<Record<string, boolean>>({});
  const [bulkBusy, setBulkBusy] = useState(false);
  const undo = useUndo();
  // The list as last answered, for the handlers that run across awaits.
  const listRef = useRef<PrivacyToggleState[]>([]);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    try {
      const answer = await api.listPrivacyToggles();
      const list = Array.isArray(answer) ? (answer as PrivacyToggleState[]) : [];
      listRef.current = list;
      if (mounted.current) setToggles(list);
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

  const changeOne = async (toggle: PrivacyToggleState) => {
    const harden = !toggle.hardened;
    mark(toggle.id, true);
    try {
      if (harden) await offerRestorePoint(`Corvantix: Harden privacy toggle ${labelOf(toggle.id)}`);
      const result = await setToggle(toggle.id, harden);
      if (!result.ok) {
        pushToast(result.message, "error");
      } else {
        const label = labelOf(toggle.id);
        undo.push({
          id: `priv-${toggle.id}-${Date.now()}`,
          label: `Privacy: ${label}`,
          detail: harden ? "hardened → revert" : "reverted → re-harden",
          undo: async () => {
            await setToggle(toggle.id, !harden);
            await load();
          },
        });
      }
      await load();
    } catch {
      // A rejected call shows nothing here; the switch is released below.
    } finally {
      mark(toggle.id, false);
    }
  };

  const changeAll = async (harden: boolean) => {
    if (harden) await offerRestorePoint("Corvantix: Harden all privacy toggles");
    setBulkBusy(true);
    try {
      const sent: string[] = [];
      for (const toggle of listRef.current) {
        if (toggle.hardened === harden) continue;
        await setToggle(toggle.id, harden);
        sent.push(toggle.id);
      }
      await load();
      if (sent.length > 0) {
        undo.push({
          id: `priv-bulk-${Date.now()}`,
          label: `Privacy: ${harden ? "Hardened" : "Reverted"} ${sent.length} toggle(s)`,
          undo: async () => {
            for (const id of sent) await setToggle(id, !harden);
            await load();
          },
        });
      }
      pushToast(harden ? "All hardened" : "All reverted", "success");
    } catch {
      // The batch ends at the refused call.
    } finally {
      if (mounted.current) setBulkBusy(false);
    }
  };

  return (
    <>
      <div className="single-scan-toolbar">
        <button type="button" className="btn ghost" disabled={bulkBusy} onClick={() => void changeAll(false)}>
          Revert all
        </button>
        <button type="button" className="btn primary" disabled={bulkBusy} onClick={() => void changeAll(true)}>
          {bulkBusy ? "Applying…" : "Harden all"}
        </button>
      </div>
      <ElevationBanner reason={ELEVATION_REASON} />
      {groupToggles(toggles).map((group) => (
        <Section key={group.category} title={group.category}>
          <div className="privacy-list">
            {group.toggles.map((toggle) => (
              <div key={toggle.id} className="privacy-row" data-toggle-id={toggle.id}>
                <div>
                  <div className="privacy-row-name">{toggle.label}</div>
                  <div className="privacy-row-desc">{toggle.description}</div>
                </div>
                <div className="privacy-row-pills">
                  <Pill tone={impactTone(toggle.impact)}>{toggle.impact}</Pill>
                  <Pill tone={toggle.hardened ? "safe" : "muted"}>{toggle.hardened ? "hardened" : "default"}</Pill>
                </div>
                <button
                  type="button"
                  role="switch"
                  aria-checked={toggle.hardened}
                  aria-label={toggle.label}
                  className={`toggle-switch${toggle.hardened ? " on" : ""}`}
                  disabled={busy[toggle.id] === true}
                  onClick={() => void changeOne(toggle)}
                >
                  <span className="toggle-knob" />
                </button>
              </div>
            ))}
          </div>
        </Section>
      ))}
    </>
  );
}
