// Every key the page keeps in the web view's storage, with the part of the page that
// owns it. All begin with "corvantix:".

export const storageKeys = {
  /** Preferences record (JSON); written by the Settings screen only. */
  prefs: "corvantix:prefs",
  /** JSON list of the ids of collapsed sidebar groups; sidebar. */
  sidebarCollapsed: "corvantix:sidebar-collapsed",
  /** JSON summary of the last scan; scan registry and Smart Scan. */
  lastScanSummary: "corvantix:lastScanSummary",
  /** JSON object: module id to its last finished scan; scan registry. */
  scanHistory: "corvantix:scanRegistry:history",
  /** JSON list of activity feed entries, newest first, at most 50; activity feed store. */
  pipelineActivity: "corvantix:pipeline-activity",
  /** Milliseconds up to which the feed counts as read; activity drawer. */
  activityAck: "corvantix:activity:ack",
  /** Milliseconds of the last dismissal of the Smart Scan reminder; reminder. */
  smartReminderDismissedAt: "corvantix:smartReminderDismissedAt",
  /** "1" once the welcome tour was closed; welcome tour. */
  tourDismissed: "corvantix:tourDismissed",
  /** The version the user chose to skip; update dialog. */
  updateSkipped: "corvantix:update:skipped",
  /** Milliseconds of the last automatic update check; update check. */
  updateLastCheckedAt: "corvantix:update-check:lastCheckedAt",
  /** The newest version already announced; update check. */
  updateLastSeenVersion: "corvantix:update-check:lastSeenVersion",
  /** JSON {overall, ts} of the last smart score; Health screen. */
  driftBaseline: "corvantix:drift-baseline",
  /** "1" once the drift notice was dismissed; Health screen. */
  driftDismissed: "corvantix:drift-dismissed",
  /** JSON list of health metric ids reported not applicable; Health screen. */
  healthNaIds: "corvantix:health-na-ids",
  /** "true" once the first-visit notice was acknowledged; Forensics hub. */
  forensicsFirstVisitAcked: "corvantix:forensics:first-visit-acked",
  /** The last root folder of the treemap; Treemap screen. */
  treemapLastPath: "corvantix:treemap:lastPath",
} as const;

/** The hubs whose last chosen tab is remembered, each under "corvantix:tab:" and its word. */
export const tabHubs = [
  "junk",
  "deep-clean",
  "disk-space",
  "uninstall",
  "startup",
  "privacy",
  "forensics",
  "tweaks",
] as const;

export type TabHub = (typeof tabHubs)[number];

export function tabKey(hub: TabHub): string {
  return `corvantix:tab:${hub}`;
}

/** Session storage's only key: an AI Insights prompt id to run once; Smart Scan writes it. */
export const aiAutoRunSessionKey = "corvantix:aiAutoRun";
