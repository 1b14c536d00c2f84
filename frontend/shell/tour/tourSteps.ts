// The five steps of the welcome tour.

export interface TourStep {
  icon: string;
  title: string;
  body: string;
  points?: readonly string[];
  jump?: { page: string; label: string };
}

export const tourSteps: readonly TourStep[] = [
  {
    icon: "👋",
    title: "Welcome to Corvantix",
    body: "A short tour to show you where everything lives. We'll never start a scan or change your system on your behalf - every action is yours to trigger.",
    points: ["5 quick stops, skip any time", "Press Esc to close", "Re-open from Settings → Help"],
  },
  {
    icon: "🗺️",
    title: "The layout",
    body: "Corvantix is organised by intent: Overview shows your machine's health at a glance, Cleanup reclaims space, Manage handles installed software, and Harden tightens your privacy posture.",
    points: [
      "Sidebar groups can be collapsed",
      "The bolt icon next to the brand opens the Activity drawer for running scans",
      "Press Ctrl+K anywhere to fuzzy-jump to a module",
    ],
  },
  {
    icon: "🛡️",
    title: "Safety model",
    body: "Nothing destructive happens without a confirmation. Files go to the Recycle Bin (so you can restore them in one click). Every registry change is exported to a .reg backup before the value is removed.",
    points: [
      "All destructive actions are written to the Audit Log",
      "Recovery Center lists every backup with a one-click Restore",
      "Undo ribbon at the top of every page reverses the last action",
    ],
  },
  {
    icon: "✨",
    title: "Where to start",
    body: "If you're new, a few common starting points: Smart Scan gives you an overall trust/health score, Health surfaces issues at a glance, Forensics digs into evidence-grade artifacts, and Privacy hardens telemetry.",
    jump: { page: "smart", label: "Show me Smart Scan" },
  },
  {
    icon: "🎛️",
    title: "Make it yours",
    body: "Settings let you change the accent color and window vibrancy, opt into local AI insights via Ollama, set how often we remind you to run a Smart Scan, and toggle whether PowerShell-based modules are allowed.",
    jump: { page: "settings", label: "Show me Settings" },
  },
];
