import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { askConfirm } from "../../components/confirm";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { pushToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import type { ScreenProps } from "../../shell/screens";
import { APP_VERSION } from "../../shell/sidebarGroups";
import { openWelcomeTour } from "../../shell/tour/WelcomeTour";
import {
  accentPalette,
  defaultPreferences,
  loadPreferences,
  savePreferences,
  type Preferences,
} from "../../state/preferences";
import { AiInsightsCard } from "./AiInsightsCard";
import { IgnorePathsEditor } from "./IgnorePathsEditor";
import { DropdownRow, NumberRow, SegmentedRow, SettingRow, SettingsCard, ToggleRow } from "./SettingsCard";
import { powerShellHelp } from "./settingsRules";
import { UpdateCheckRow } from "./UpdateCheckRow";

const PRODUCT = "Corvantix";

async function openWith(open: () => Promise<string>): Promise<void> {
  try {
    pushToast(`Opened ${await open()}`, "success");
  } catch (error) {
    pushToast(`Failed: ${errorText(error)}`, "error");
  }
}

/** Every preference, a few maintenance actions, and the About block. The only writer of the record. */
export function SettingsPage({ modules, reloadModuleList }: ScreenProps) {
  const [prefs, setPrefs] = useState<Preferences>(() => loadPreferences());
  const [auditSize, setAuditSize] = useState(0);
  const [clearing, setClearing] = useState(false);
  const prefsRef = useRef(prefs);

  // Each change replaces one key and runs the change steps on the whole record.
  const commit = useCallback((next: Preferences) => {
    prefsRef.current = next;
    setPrefs(next);
    savePreferences(next);
  }, []);
  const update = useCallback(
    <K extends keyof Preferences>(key: K, value: Preferences[K]) => commit({ ...prefsRef.current, [key]: value }),
    [commit],
  );
  // One preference as a row's value and change.
  const bind = <K extends keyof Preferences>(key: K) => ({
    value: prefs[key],
    onChange: (value: Preferences[K]) => update(key, value),
  });

  const readAuditSize = useCallback(() => {
    api.auditLogSize().then(
      (size) => setAuditSize(typeof size === "number" ? size : 0),
      () => {},
    );
  }, []);

  useEffect(() => {
    // Opening rewrites the stored record in full and re-pushes both back-end settings.
    savePreferences(prefsRef.current);
    readAuditSize();
  }, [readAuditSize]);

  const refreshModules = async () => {
    try {
      await api.refreshModules();
    } catch (error) {
      pushToast(`Failed to refresh modules: ${errorText(error)}`, "error");
      return;
    }
    if (await reloadModuleList()) pushToast("Modules refreshed", "success");
  };

  const clearAudit = async () => {
    const ok = await askConfirm({
      title: "Clear audit log?",
      message: "This permanently removes the audit log. The action cannot be undone.",
      confirmLabel: "Clear log",
      destructive: true,
    });
    if (!ok) return;
    setClearing(true);
    try {
      await api.clearAuditLog();
      pushToast("Audit log cleared", "success");
      readAuditSize();
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    } finally {
      setClearing(false);
    }
  };

  const reset = async () => {
    const ok = await askConfirm({
      title: "Reset settings?",
      message: "Reset all settings to their defaults?",
      confirmLabel: "Reset",
    });
    if (!ok) return;
    commit({ ...defaultPreferences, globalIgnorePaths: [] });
    pushToast("Settings reset", "success");
  };

  const ignorePaths = Array.isArray(prefs.globalIgnorePaths) ? prefs.globalIgnorePaths : [];

  return (
    <div className="page settings-page">
      <PageHeader
        title="Settings"
        icon="⚙️"
        subtitle="Corvantix keeps cleanup safe by default - items go to the Recycle Bin and a tamper-proof audit log records every action."
      />

      <SettingsCard icon="🎨" title="Appearance" description="Customize how Corvantix looks on your desktop.">
        <SettingRow label="Accent color" help="Tints buttons, focus rings, and active states.">
          <div className="accent-picker" role="group" aria-label="Accent color">
            {accentPalette.map((a) => (
              <button
                key={a.id}
                type="button"
                className={prefs.accent === a.id ? "accent-pill active" : "accent-pill"}
                aria-pressed={prefs.accent === a.id}
                style={{ "--swatch": a.hex } as CSSProperties}
                onClick={() => update("accent", a.id)}
              >
                <span className="accent-pill-dot" aria-hidden="true" />
                {a.label}
              </button>
            ))}
          </div>
        </SettingRow>
        <SegmentedRow
          label="Theme"
          help="Switch between dark, light, or follow the system preference."
          {...bind("theme")}
          options={[
            ["dark", "🌙 Dark"],
            ["light", "☀️ Light"],
            ["auto", "🖥 Auto"],
          ]}
        />
        <SegmentedRow
          label="Icon style"
          help="Color emoji or a flat monochrome look. Affects the sidebar, segmented tabs, and chips throughout the app."
          {...bind("iconStyle")}
          options={[
            ["color", "🎨 Color"],
            ["mono", "◐ Monochrome"],
          ]}
        />
        <ToggleRow
          label="Hide native title bar"
          help="Edge-to-edge chrome with rounded corners. The app provides a custom draggable strip with minimise / maximise / close in its place."
          value={prefs.hideNativeTitleBar === true}
          onChange={(v) => update("hideNativeTitleBar", v)}
        />
      </SettingsCard>

      <SettingsCard icon="🧹" title="Cleaning" description="How scans run and what they show - applies to every module.">
        <ToggleRow
          label="Confirm before cleaning"
          help="Show a confirmation dialog before deleting selected items in any module."
          value={prefs.confirmBeforeClean === true}
          onChange={(v) => update("confirmBeforeClean", v)}
        />
        <ToggleRow
          label="Smart Scan auto-clean safe items"
          help="When enabled, Smart Scan automatically cleans items marked Safe without asking. Review and Risky items still require confirmation."
          value={prefs.smartScanAutoClean === true}
          onChange={(v) => update("smartScanAutoClean", v)}
        />
        <DropdownRow
          label="Smart Scan depth"
          help={
            <>
              <strong>Safe</strong> only includes modules that ship as safe-to-clean. <strong>Safe + Review</strong>{" "}
              also pulls in modules flagged for review (e.g. Browser Caches), so you see more recoverable space - each
              Review-tier item still requires an extra confirmation before deletion.
            </>
          }
          icon="🧹"
          {...bind("smartScanDepth")}
          options={[
            { value: "safe", label: "Safe", hint: "default" },
            { value: "safe-review", label: "Safe + Review", hint: "more recoverable space" },
          ]}
        />
        <div className="form-row two-up">
          <NumberRow
            label="Default minimum file size"
            help="Hides results smaller than this from new scans (MB)."
            max={10240}
            {...bind("defaultMinSizeMB")}
          />
          <NumberRow
            label="Default age filter"
            help="Only show items older than this many days (0 = no filter)."
            max={3650}
            {...bind("defaultOlderThanDays")}
          />
        </div>
        <DropdownRow
          label="Smart Scan reminder"
          help="Show a non-blocking ribbon when your last Smart Scan is older than this. Click the ribbon to start a scan, or dismiss it."
          icon="⏰"
          {...bind("smartScanReminder")}
          options={[
            { value: "off", label: "Off" },
            { value: "weekly", label: "Weekly" },
            { value: "monthly", label: "Monthly" },
          ]}
        />
        <SettingRow
          label="Excluded folders"
          help="Corvantix skips these paths in every scan - useful for game libraries, project archives, or anything else you never want surfaced as junk. Subfolders are excluded too."
        >
          <IgnorePathsEditor paths={ignorePaths} onChange={(paths) => update("globalIgnorePaths", paths)} />
        </SettingRow>
      </SettingsCard>

      <AiInsightsCard prefs={prefs} update={update} />

      <SettingsCard
        icon="🧩"
        title="Modules & power-user"
        description="Built-in modules ship with Corvantix. Custom modules live in your local app data folder."
      >
        <div className="setting-actions">
          <button type="button" className="btn" onClick={() => void refreshModules()}>
            🔄 Refresh modules
          </button>
          <button type="button" className="btn" onClick={() => void openWith(api.openModulesFolder)}>
            📁 Open modules folder
          </button>
        </div>
        <ToggleRow
          label="Allow PowerShell modules"
          help={powerShellHelp(modules)}
          value={prefs.allowPowerShellModules !== false}
          onChange={(v) => update("allowPowerShellModules", v)}
        />
        {prefs.allowPowerShellModules !== false && (
          <div className="callout callout-warn" role="note">
            <span className="callout-icon" aria-hidden="true">
              ⚠
            </span>
            <span>
              PowerShell execution is enabled. PowerShell modules can read and execute on your system. Corvantix still
              sandboxes returned paths to each module's whitelist when the module declares one, but the script itself
              runs with your user privileges.
            </span>
          </div>
        )}
      </SettingsCard>

      <SettingsCard
        icon="📜"
        title="Audit log & safety"
        description="Every destructive action is logged in audit.log. Corvantix guarantees the same set of safety nets across every module."
      >
        <SettingRow
          label="Audit log"
          help={
            <>
              Current size: <Pill tone="muted">{formatBytes(auditSize)}</Pill>
            </>
          }
        >
          <div className="setting-actions">
            <button type="button" className="btn" onClick={() => void openWith(api.openAuditLog)}>
              📄 Open audit log
            </button>
            <button type="button" className="btn" onClick={() => void openWith(api.openDataFolder)}>
              📁 Open data folder
            </button>
            <button
              type="button"
              className="btn danger"
              disabled={clearing || auditSize === 0}
              onClick={() => void clearAudit()}
            >
              {clearing ? "Clearing…" : "🗑 Clear audit log"}
            </button>
          </div>
        </SettingRow>
        <SettingRow label="Safety guarantees">
          <ul className="safety-list">
            <li>
              <Pill tone="safe">Recycle Bin</Pill> All file deletes go to the Windows Recycle Bin - restorable via the
              desktop shortcut.
            </li>
            <li>
              <Pill tone="safe">Whitelisted paths</Pill> PowerShell modules can only return result paths that match the
              manifest's whitelist when the module declares one.
            </li>
            <li>
              <Pill tone="safe">Registry backups</Pill> Every registry change is exported to a timestamped{" "}
              <code>.reg</code> file before deletion.
            </li>
            <li>
              <Pill tone="safe">UAC awareness</Pill> Elevated tasks always show the system UAC prompt - no silent
              elevation.
            </li>
          </ul>
        </SettingRow>
      </SettingsCard>

      <SettingsCard icon="ℹ️" title="System" description="Updates, app information, and reset.">
        <DropdownRow
          label="Check for updates"
          help="How often to look for a new Corvantix release. We always ask before downloading, and a new release also surfaces in Activity and as a Windows native notification."
          icon="🔄"
          {...bind("updateCheckCadence")}
          options={[
            { value: "off", label: "Off (manual only)" },
            { value: "launch", label: "Every launch" },
            { value: "daily", label: "Daily" },
            { value: "weekly", label: "Weekly" },
            { value: "monthly", label: "Monthly" },
          ]}
        />
        <UpdateCheckRow />
        <SettingRow label="Welcome tour" help="Walk through the main screens again, from the first step.">
          <div className="setting-actions">
            <button type="button" className="btn" onClick={() => openWelcomeTour()}>
              👋 Show welcome tour
            </button>
          </div>
        </SettingRow>
        <div className="form-row">
          <div className="settings-about">
            <div className="settings-about-mark" aria-hidden="true">
              {PRODUCT[0]}
            </div>
            <div>
              <div className="settings-about-name">{PRODUCT}</div>
              <div className="settings-about-meta">v{APP_VERSION}</div>
            </div>
            <div className="settings-about-stats">
              <strong>Windows 10/11</strong>
              <span>Read-only forensics</span>
              <span>Local-first AI</span>
            </div>
          </div>
        </div>
        <SettingRow
          label="Reset preferences"
          help="Restore all preferences to defaults. Audit log and modules are not touched."
        >
          <div className="setting-actions">
            <button type="button" className="btn" onClick={() => void reset()}>
              ↺ Reset settings
            </button>
          </div>
        </SettingRow>
      </SettingsCard>
    </div>
  );
}
