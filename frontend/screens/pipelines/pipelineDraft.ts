import type { CleanLevel, Manifest, ModuleAction, Pipeline, PipelineRunReport, PipelineSchedule, PipelineStep } from "../../bridge/types";
import { formatBytes } from "../../lib/format";

/** The editor's working copy of a pipeline; `id` is empty for a new one. */
export interface PipelineDraft {
  id: string;
  name: string;
  description: string;
  icon: string;
  steps: PipelineStep[];
  schedule: PipelineSchedule;
  createdAt?: string;
}

export const DEFAULT_PIPELINE_ICON = "🧪";

export const pipelineIcons = ["🧪", "🚀", "🧹", "⚡", "🛡️", "🌙", "📦", "🎯", "🌀", "🔥"] as const;

export const emptyPipelineDraft: PipelineDraft = {
  id: "",
  name: "",
  description: "",
  icon: DEFAULT_PIPELINE_ICON,
  steps: [],
  schedule: { kind: "off" },
};

export interface PipelineTemplate {
  name: string;
  icon: string;
  description: string;
  steps: readonly PipelineStep[];
}

const step = (moduleId: string, clean: CleanLevel): PipelineStep => ({ moduleId, clean, stopOnError: false });

export const pipelineTemplates: readonly PipelineTemplate[] = [
  {
    name: "Weekly Cleanup",
    icon: "🧹",
    description: "Quick safe sweep - system junk, app caches, and Windows update cache.",
    steps: [step("system-junk", "safe"), step("app-caches", "safe"), step("update-cache", "safe")],
  },
  {
    name: "Free Up Space",
    icon: "📦",
    description: "Aggressive disk reclaim - caches, large/old files, and update remnants.",
    steps: [step("system-junk", "safe"), step("app-caches", "all"), step("update-cache", "all"), step("large-files", "off")],
  },
  {
    name: "Privacy Posture Reset",
    icon: "🛡️",
    description: "Deep reset: browser data, Windows activity traces, and registry MRU history. Review before cleaning.",
    steps: [step("browser-cleanup", "off"), step("privacy-traces", "off"), step("registry-cleanup", "off")],
  },
  {
    name: "Pre-Demo Veskar",
    icon: "🚀",
    description: "Clean caches, sweep junk, and inspect the registry before a screenshare.",
    steps: [step("app-caches", "safe"), step("system-junk", "safe"), step("registry-cleanup", "off")],
  },
];

/** What a module that declares no actions offers: the same two the back-end runs. */
export const defaultModuleActions: readonly ModuleAction[] = [
  { id: "scan", label: "Scan only", description: "Report items but do not delete anything.", defaultClean: "off" },
  { id: "clean-all", label: "Clean all returned items", description: "Recycle every item the scan returned.", defaultClean: "all" },
];

export function templateDraft(template: PipelineTemplate): PipelineDraft {
  return {
    ...emptyPipelineDraft,
    name: template.name,
    description: template.description,
    icon: template.icon,
    steps: template.steps.map((s) => ({ ...s })),
  };
}

export function pipelineDraft(pipeline: Pipeline): PipelineDraft {
  return {
    id: pipeline.id,
    name: pipeline.name,
    description: pipeline.description ?? "",
    icon: pipeline.icon,
    steps: pipeline.steps.map((s) => ({ ...s })),
    schedule: pipeline.schedule ?? { kind: "off" },
    ...(pipeline.createdAt !== undefined && { createdAt: pipeline.createdAt }),
  };
}

const actionLevel = (action: ModuleAction): CleanLevel => action.defaultClean ?? "off";

/** The actions a step of this module can take; none for a PowerShell module that declares none. */
export function stepActionsFor(module: Manifest | undefined): readonly ModuleAction[] {
  if (module?.actions && module.actions.length > 0) return module.actions;
  if (module?.engine === "powershell") return [];
  return defaultModuleActions;
}

/**
 * What a step runs at when no offered action has its level (a template's "safe" step
 * of a module offering only scan and clean-all): the row names the level itself, since
 * the level is what the run goes by.
 */
export const levelActions: Readonly<Record<CleanLevel, ModuleAction>> = {
  off: { id: "level:off", label: "Scan only", description: "Report items but do not delete anything.", defaultClean: "off" },
  safe: {
    id: "level:safe",
    label: "Clean safe items",
    description: "Recycle what the scan returned when the module is marked safe; a module not marked safe keeps everything.",
    defaultClean: "safe",
  },
  all: { id: "level:all", label: "Clean all returned items", description: "Recycle every item the scan returned.", defaultClean: "all" },
};

/**
 * The action a step row shows, which is what the run does: the step's own action id
 * when the module has it, else the first action whose default level is the step's
 * level, else that level itself (`levelActions`).
 */
export function currentStepAction(module: Manifest | undefined, s: PipelineStep): ModuleAction | null {
  const actions = stepActionsFor(module);
  if (actions.length === 0) return null;
  if (s.actionId) {
    const named = actions.find((a) => a.id === s.actionId);
    if (named) return named;
  }
  const level = s.clean ?? "off";
  return actions.find((a) => actionLevel(a) === level) ?? levelActions[level];
}

/** A PowerShell module without declared actions cannot be a step. */
export function needsActions(module: Manifest): boolean {
  return module.engine === "powershell" && stepActionsFor(module).length === 0;
}

export type AddStepResult = { ok: true; step: PipelineStep } | { ok: false; message: string };

/** The step that picking `module` in "Add module" appends, or the refusal to show. */
export function stepForModule(module: Manifest): AddStepResult {
  if (needsActions(module)) {
    return {
      ok: false,
      message:
        `"${module.name}" has no actions declared. Open it in Custom Scans and add at least one action ` +
        `(e.g. "scan", "apply") before using it in a pipeline.`,
    };
  }
  const first = stepActionsFor(module)[0];
  return {
    ok: true,
    step: { moduleId: module.id, clean: first ? actionLevel(first) : "off", actionId: first?.id, stopOnError: false },
  };
}

/** The step after choosing another action: its id and that action's default level. */
export function withAction(s: PipelineStep, action: ModuleAction): PipelineStep {
  return { ...s, actionId: action.id, clean: actionLevel(action) };
}

/** The steps with the ones at `a` and `b` swapped ("↑" and "↓"). */
export function swapSteps<T>(steps: readonly T[], a: number, b: number): T[] {
  if (a < 0 || b < 0 || a >= steps.length || b >= steps.length) return [...steps];
  const next = [...steps];
  [next[a], next[b]] = [next[b]!, next[a]!];
  return next;
}

/** A dragged step dropped on another row: taken out and put in at that row's index. */
export function dropStep<T>(steps: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || from >= steps.length || to < 0 || to >= steps.length) return [...steps];
  const next = [...steps];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

export type DraftCheck = { ok: true } | { ok: false; message: string };

export function checkDraft(draft: PipelineDraft): DraftCheck {
  if (draft.name.trim() === "") return { ok: false, message: "Name is required" };
  if (draft.steps.length === 0) return { ok: false, message: "Add at least one step" };
  return { ok: true };
}

/** The record sent to the back-end; an edited pipeline keeps its creation time. */
export function draftToPipeline(draft: PipelineDraft, editedId: string | null, now: Date = new Date()): Pipeline {
  const stamp = now.toISOString();
  return {
    id: editedId ?? "",
    name: draft.name.trim(),
    description: draft.description.trim(),
    icon: draft.icon || DEFAULT_PIPELINE_ICON,
    steps: draft.steps,
    builtin: false,
    schedule: draft.schedule,
    createdAt: editedId !== null && draft.createdAt ? draft.createdAt : stamp,
    updatedAt: stamp,
  };
}

/**
 * The stored pipeline that a new `record` became, found in a list read after its
 * creation: the back-end chose its id, so it is the one with the record's name and
 * creation time (both unchanged by storing).
 */
export function createdPipeline(record: Pipeline, stored: readonly Pipeline[]): Pipeline | undefined {
  const createdAt = Date.parse(record.createdAt ?? "");
  return stored.find((p) => p.name === record.name && Date.parse(p.createdAt ?? "") === createdAt);
}

/** A card's line of module names: the first three, then " … +" and how many more. */
export function stepsLine(steps: readonly PipelineStep[], modules: readonly Manifest[]): string {
  const names = steps.slice(0, 3).map((s) => modules.find((m) => m.id === s.moduleId)?.name ?? s.moduleId);
  const more = steps.length > 3 ? ` … +${steps.length - 3}` : "";
  return names.join(" · ") + more;
}

export const stepCountText = (count: number) => `${count} step${count === 1 ? "" : "s"}`;

/** The outcome of a run in a few words, as the card's last-run line ends. */
export function runOutcome(report: PipelineRunReport): { text: string; tone: "warn" | "muted" | null } {
  if (report.cancelled) return { text: "· cancelled", tone: "warn" };
  if (report.totalItemsCleaned > 0) {
    return { text: `· cleaned ${report.totalItemsCleaned} items, ${formatBytes(report.totalBytesCleaned)}`, tone: null };
  }
  if (report.totalItemsFound > 0) {
    return { text: `· found ${report.totalItemsFound} items, ${formatBytes(report.totalBytesFound)}`, tone: null };
  }
  return { text: "· nothing to do", tone: "muted" };
}
