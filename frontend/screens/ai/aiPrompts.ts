// The texts the AI Insights screen sends to the local model: the system prompt, the
// four quick prompts built from live data, and the context rule that attaches the last
// scan's summary to a question.
import { api } from "../../bridge/api";
import type { LastScanSummary } from "../../state/lastScanSummary";

export const AI_SYSTEM_PROMPT = [
  "You are an expert Windows system administrator helping a power user keep their machine clean, fast, and private.",
  "Be concise, practical, and conservative when suggesting destructive actions.",
  "When in doubt, recommend reviewing items rather than removing them.",
  "Always format your replies as GitHub-flavored Markdown: use headings (##), bullet lists, **bold** for emphasis, and ` ` for paths and registry keys.",
  "Never wrap your entire response in a single fenced code block.",
].join(" ");

export interface PrivacyToggleState {
  label: string;
  hardened: boolean;
  impact: string;
}

export interface DriftSnapshotSummary {
  file: string;
}

export interface DriftDiff {
  appsAdded?: string[];
  appsRemoved?: string[];
  servicesAdded?: string[];
  tasksAdded?: string[];
}

export interface BrowserExtension {
  risk: string;
  browser: string;
  profile: string;
  name: string;
  version: string;
  permissions?: string[];
}

/** Where the quick prompts get their data; the screen passes the back-end's commands. */
export interface PromptSources {
  lastScanSummary: () => LastScanSummary | null;
  listPrivacyToggles: () => Promise<unknown>;
  driftListSnapshots: () => Promise<unknown>;
  driftDiff: (beforeFile: string, afterFile: string) => Promise<unknown>;
  listBrowserExtensions: () => Promise<unknown>;
}

export type AiPresetId = "explain-scan" | "privacy-review" | "drift-summary" | "extension-audit";

export interface AiPromptPreset {
  id: AiPresetId;
  label: string;
  icon: string;
  hint: string;
  build: (sources: PromptSources) => Promise<string>;
}

/** A fenced JSON block, two spaces per level, keys in stored order. */
export function jsonBlock(value: unknown): string[] {
  return ["```json", JSON.stringify(value, null, 2), "```"];
}

const DRIFT_LIST_LIMIT = 30;
const EXTENSION_LIMIT = 50;

const asList = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

async function explainScan(sources: PromptSources): Promise<string> {
  const summary = sources.lastScanSummary();
  if (!summary) {
    return "I have not run a scan yet. In one short paragraph, recommend which of these to run first on a Windows 11 machine: System Junk, App Caches, Browser Cleanup, Privacy Hardening. Format the answer as Markdown.";
  }
  return [
    "I just ran a Windows cleaner scan. Here is the summary as JSON:",
    "",
    ...jsonBlock(summary),
    "",
    "In under 200 words, explain what these results mean, flag anything risky to delete, and recommend the safest cleanup order. Format your answer as Markdown with headings and bullet lists.",
  ].join("\n");
}

async function privacyReview(sources: PromptSources): Promise<string> {
  const toggles = asList<PrivacyToggleState>(await sources.listPrivacyToggles());
  return [
    "Here are my Windows privacy switches:",
    ...toggles.map((t) => `- ${t.label}: ${t.hardened ? "hardened" : "default"} (impact ${t.impact})`),
    "",
    "In under 150 words, tell me which 3 are most important to harden and why, and which (if any) I should leave alone. Format your answer as Markdown.",
  ].join("\n");
}

function driftList(heading: string, entries: unknown): string[] {
  const items = asList<string>(entries).slice(0, DRIFT_LIST_LIMIT);
  // An empty list still leaves one line under its heading.
  return [heading, ...(items.length > 0 ? items.map(String) : [""])];
}

async function driftSummary(sources: PromptSources): Promise<string> {
  const snapshots = asList<DriftSnapshotSummary>(await sources.driftListSnapshots());
  if (snapshots.length < 2) {
    return "I have fewer than two drift snapshots. Briefly explain in plain English why it's useful to take periodic snapshots of installed apps, services, and scheduled tasks. Format your answer as Markdown.";
  }
  const diff = (await sources.driftDiff(snapshots[1]!.file, snapshots[0]!.file)) as DriftDiff | null;
  if (!diff || typeof diff !== "object") return "Unable to compute a drift diff.";
  return [
    "Between two recent snapshots of my Windows machine:",
    ...driftList("Apps added:", diff.appsAdded),
    ...driftList("Apps removed:", diff.appsRemoved),
    ...driftList("Services added:", diff.servicesAdded),
    ...driftList("Tasks added:", diff.tasksAdded),
    "",
    "In under 200 words, flag anything that looks like bloatware, unwanted telemetry, or suspicious activity. Format your answer as Markdown with bullet lists.",
  ].join("\n");
}

async function extensionAudit(sources: PromptSources): Promise<string> {
  const risky = asList<BrowserExtension>(await sources.listBrowserExtensions())
    .filter((e) => e.risk !== "low")
    .slice(0, EXTENSION_LIMIT);
  const lines = risky.map(
    (e) =>
      `- [${e.risk}] ${e.browser}/${e.profile} ${e.name} v${e.version}; perms: ${asList<string>(e.permissions).join(", ")}`,
  );
  return [
    "These are my non-low-risk browser extensions:",
    ...(lines.length > 0 ? lines : ["(no medium/high risk extensions)"]),
    "",
    "In under 200 words, identify any that look suspicious or whose permissions exceed their stated purpose. Format your answer as Markdown.",
  ].join("\n");
}

export const aiPromptPresets: readonly AiPromptPreset[] = [
  {
    id: "explain-scan",
    label: "Explain my last scan",
    icon: "📝",
    hint: "What does my latest cleanup result mean, and what's safe to delete?",
    build: explainScan,
  },
  {
    id: "privacy-review",
    label: "Review my privacy posture",
    icon: "🛡️",
    hint: "Pick the 3 most-important Windows privacy switches I should harden.",
    build: privacyReview,
  },
  {
    id: "drift-summary",
    label: "Summarize my latest drift",
    icon: "📈",
    hint: "What changed on this machine between my recent drift snapshots?",
    build: driftSummary,
  },
  {
    id: "extension-audit",
    label: "Audit my browser extensions",
    icon: "🧩",
    hint: "Flag any extensions whose permissions look excessive or sketchy.",
    build: extensionAudit,
  },
];

/**
 * The text sent for a prompt: with a stored scan summary, a prompt that does not
 * already carry data of its own gets the summary put in front of it.
 */
export function withScanContext(prompt: string, summary: LastScanSummary | null): string {
  if (!summary || prompt.includes("Here is the summary as JSON") || prompt.includes("Here are my")) return prompt;
  return [
    "Context - my most recent Corvantix scan summary (JSON):",
    "",
    ...jsonBlock(summary),
    "",
    "My question:",
    "",
    prompt,
  ].join("\n");
}

/** The back-end's commands as the quick prompts read them. */
export function backendPromptSources(readSummary: () => LastScanSummary | null): PromptSources {
  return {
    lastScanSummary: readSummary,
    listPrivacyToggles: api.listPrivacyToggles,
    driftListSnapshots: api.driftListSnapshots,
    driftDiff: api.driftDiff,
    listBrowserExtensions: api.listBrowserExtensions,
  };
}
