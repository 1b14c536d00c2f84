import { api } from "../../bridge/api";
import { Pill } from "../../components/Pill";
import { offerRestorePoint } from "../../components/restorePoint";
import { pushToast } from "../../components/toasts";
import { ToggleList, type ToggleListView } from "../../components/ToggleList";
import { useToggleList, type ToggleListSource } from "../../components/useToggleList";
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

const VIEW: ToggleListView = {
  onAllText: "Harden all",
  elevationReason: ELEVATION_REASON,
  idAttribute: "data-toggle-id",
};

const SOURCE: ToggleListSource<PrivacyToggleState> = {
  list: () => api.listPrivacyToggles(),
  set: setToggle,
  isOn: (toggle) => toggle.hardened,
  texts: {
    restorePoint: (label) => `Corvantix: Harden privacy toggle ${label}`,
    undoArea: "priv",
    undoLabel: (label) => `Privacy: ${label}`,
    undoDetail: (harden) => (harden ? "hardened → revert" : "reverted → re-harden"),
  },
};

/** The privacy toggles by category, changed one at a time or all at once. */
export function PrivacyToggleList() {
  const list = useToggleList(SOURCE);
  const { items, listRef, mounted, load, setBulkBusy, undo } = list;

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
    <ToggleList
      list={list}
      view={VIEW}
      groups={groupToggles(items).map((group) => ({ category: group.category, items: group.toggles }))}
      onChangeAll={(harden) => void changeAll(harden)}
      pills={(toggle) => (
        <>
          <Pill tone={impactTone(toggle.impact)}>{toggle.impact}</Pill>
          <Pill tone={toggle.hardened ? "safe" : "muted"}>{toggle.hardened ? "hardened" : "default"}</Pill>
        </>
      )}
    />
  );
}
