import { describe, expect, it } from "vitest";
import type { Manifest, ModuleAction, PipelineStep } from "../bridge/types";
import {
  currentStepAction,
  draftToPipeline,
  dropStep,
  emptyPipelineDraft,
  pipelineTemplates,
  stepActionsFor,
  stepForModule,
  stepsLine,
  swapSteps,
  templateDraft,
  withAction,
} from "../screens/pipelines/pipelineDraft";

const module = (id: string, fields: Partial<Manifest> = {}): Manifest => ({
  id,
  name: id.replace(/-/g, " "),
  category: "Cleanup",
  icon: "🧹",
  description: "",
  safety: "safe",
  engine: "json",
  builtin: true,
  ...fields,
});
const declared: ModuleAction[] = [
  { id: "list", label: "List", description: "Lists only.", defaultClean: "off" },
  { id: "apply", label: "Apply", description: "Applies the fix.", defaultClean: "safe" },
];
const withActions = module("fixer", { actions: declared });
const plain = module("system-junk");
const bareScript = module("ps-tool", { engine: "powershell", name: "PS Tool" });
const scriptWithActions = module("ps-fixer", { engine: "powershell", actions: declared });

describe("stepActionsFor", () => {
  it.each<[string, Manifest | undefined, string[]]>([
    ["declared actions", withActions, ["list", "apply"]],
    ["a module without actions gets the two defaults", plain, ["scan", "clean-all"]],
    ["a missing module gets the two defaults", undefined, ["scan", "clean-all"]],
    ["a PowerShell module without actions gets none", bareScript, []],
    ["a PowerShell module with actions keeps them", scriptWithActions, ["list", "apply"]],
  ])("%s", (_label, m, ids) => {
    expect(stepActionsFor(m).map((a) => a.id)).toEqual(ids);
  });
});

describe("currentStepAction", () => {
  it.each<[string, Manifest | undefined, PipelineStep, string | null]>([
    ["the step's own action", withActions, { moduleId: "fixer", clean: "off", actionId: "apply" }, "apply"],
    ["an unknown action id falls back to the level", withActions, { moduleId: "fixer", clean: "safe", actionId: "gone" }, "apply"],
    ["the first action of the step's level", withActions, { moduleId: "fixer", clean: "safe" }, "apply"],
    ["a template step at level all", plain, { moduleId: "system-junk", clean: "all" }, "clean-all"],
    ["a template step at level safe names that level", plain, { moduleId: "system-junk", clean: "safe" }, "level:safe"],
    ["a level no declared action has names that level", withActions, { moduleId: "fixer", clean: "all" }, "level:all"],
    ["an unknown action id at a level nothing has", plain, { moduleId: "system-junk", clean: "safe", actionId: "gone" }, "level:safe"],
    ["no level counts as off", plain, { moduleId: "system-junk" }, "scan"],
    ["nothing for a PowerShell module without actions", bareScript, { moduleId: "ps-tool", clean: "off" }, null],
  ])("%s", (_label, m, s, id) => {
    expect(currentStepAction(m, s)?.id ?? null).toBe(id);
  });

  it("a template step keeps its level until its action is changed", () => {
    const templateStep = pipelineTemplates[0]!.steps[0]!;
    expect(templateStep).toEqual({ moduleId: "system-junk", clean: "safe", stopOnError: false });
    expect(withAction(templateStep, stepActionsFor(plain)[1]!)).toEqual({
      moduleId: "system-junk",
      clean: "all",
      actionId: "clean-all",
      stopOnError: false,
    });
  });
});

describe("adding a module as a step", () => {
  it("refuses a PowerShell module without actions with the way out", () => {
    expect(stepForModule(bareScript)).toEqual({
      ok: false,
      message:
        '"PS Tool" has no actions declared. Open it in Custom Scans and add at least one action (e.g. "scan", "apply") before using it in a pipeline.',
    });
  });

  it.each<[string, Manifest, PipelineStep]>([
    ["the first default action", plain, { moduleId: "system-junk", clean: "off", actionId: "scan", stopOnError: false }],
    ["the first declared action", withActions, { moduleId: "fixer", clean: "off", actionId: "list", stopOnError: false }],
  ])("appends %s", (_label, m, s) => {
    expect(stepForModule(m)).toEqual({ ok: true, step: s });
  });
});

describe("ordering steps", () => {
  const abc = ["a", "b", "c"];
  it.each<[string, number, number, string[]]>([
    ["dragging the first onto the third makes it the last", 0, 2, ["b", "c", "a"]],
    ["dragging the third onto the first makes it the first", 2, 0, ["c", "a", "b"]],
    ["dropping a row on itself changes nothing", 1, 1, ["a", "b", "c"]],
  ])("%s", (_label, from, to, order) => {
    expect(dropStep(abc, from, to)).toEqual(order);
  });

  it.each<[string, number, number, string[]]>([
    ["down swaps with the next", 0, 1, ["b", "a", "c"]],
    ["up swaps with the previous", 2, 1, ["a", "c", "b"]],
    ["past the end changes nothing", 2, 3, ["a", "b", "c"]],
  ])("arrows: %s", (_label, at, to, order) => {
    expect(swapSteps(abc, at, to)).toEqual(order);
  });
});

describe("the record a save sends", () => {
  const now = new Date(Date.UTC(2026, 11, 16, 9, 30, 0, 250));
  const draft = {
    ...templateDraft(pipelineTemplates[1]!),
    name: "  Space  ",
    description: " big ones ",
    icon: "",
    createdAt: "2026-01-02T03:04:05.000Z",
  };

  it("an edited pipeline keeps its id and creation time", () => {
    const record = draftToPipeline(draft, "free-up-space", now);
    expect(record).toMatchObject({
      id: "free-up-space",
      name: "Space",
      description: "big ones",
      icon: "🧪",
      builtin: false,
      schedule: { kind: "off" },
      createdAt: "2026-01-02T03:04:05.000Z",
      updatedAt: "2026-12-16T09:30:00.250Z",
    });
  });

  it("a new pipeline gets no id and the current time for both times", () => {
    const record = draftToPipeline(draft, null, now);
    expect([record.id, record.createdAt, record.updatedAt]).toEqual(["", "2026-12-16T09:30:00.250Z", "2026-12-16T09:30:00.250Z"]);
  });

  it("a template opens as a draft with copies of its steps and schedule off", () => {
    const opened = templateDraft(pipelineTemplates[0]!);
    opened.steps[0]!.clean = "all";
    expect(pipelineTemplates[0]!.steps[0]!.clean).toBe("safe");
    expect([opened.id, opened.schedule]).toEqual(["", emptyPipelineDraft.schedule]);
  });
});

describe("a card's step line", () => {
  it.each<[string, string[], string]>([
    ["names from the module list, ids for missing modules", ["system-junk", "gone-module"], "system junk · gone-module"],
    ["more than three steps", ["system-junk", "fixer", "system-junk", "fixer", "fixer"], "system junk · fixer · system junk … +2"],
  ])("%s", (_label, ids, text) => {
    expect(stepsLine(ids.map((moduleId) => ({ moduleId })), [plain, withActions])).toBe(text);
  });
});
