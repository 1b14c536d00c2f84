import { useState } from "react";
import type { Manifest, PipelineStep } from "../../bridge/types";
import { Dropdown } from "../../components/Dropdown";
import { pushToast } from "../../components/toasts";
import {
  currentStepAction,
  dropStep,
  needsActions,
  pipelineIcons,
  stepActionsFor,
  stepForModule,
  swapSteps,
  withAction,
  type PipelineDraft,
} from "./pipelineDraft";
import { ScheduleEditor } from "./ScheduleEditor";

export interface PipelineEditorProps {
  draft: PipelineDraft;
  onDraft: (update: (d: PipelineDraft) => PipelineDraft) => void;
  editedId: string | null;
  modules: readonly Manifest[];
  saving: boolean;
  onBack: () => void;
  onSave: () => void;
}

interface StepRowProps {
  step: PipelineStep;
  index: number;
  count: number;
  module: Manifest | undefined;
  dragOver: boolean;
  onChange: (step: PipelineStep) => void;
  onMove: (to: number) => void;
  onRemove: () => void;
  onDragStart: () => void;
  onDragOver: () => void;
  onDragLeave: () => void;
  onDrop: () => void;
  onDragEnd: () => void;
}

function StepRow(props: StepRowProps) {
  const { step, index, count, module, dragOver } = props;
  const offered = stepActionsFor(module);
  const shown = currentStepAction(module, step);
  // A step at a level no offered action has lists that level too, as its current value.
  const actions = shown && !offered.includes(shown) ? [...offered, shown] : offered;
  return (
    <div
      className={`custom-tile pipeline-step-row${dragOver ? " drag-over" : ""}`}
      data-step-index={index}
      draggable
      onDragStart={(event) => {
        event.dataTransfer.effectAllowed = "move";
        event.dataTransfer.setData("text/plain", String(index));
        props.onDragStart();
      }}
      onDragOver={(event) => {
        event.preventDefault();
        event.dataTransfer.dropEffect = "move";
        props.onDragOver();
      }}
      onDragLeave={props.onDragLeave}
      onDrop={(event) => {
        event.preventDefault();
        props.onDrop();
      }}
      onDragEnd={props.onDragEnd}
    >
      <span className="pipeline-step-handle" title="Drag to reorder">
        ⋮⋮
      </span>
      <span className="pipeline-step-icon">{module?.icon || "📦"}</span>
      <div className="pipeline-step-name">
        <div className="tile-name">{module?.name ?? step.moduleId}</div>
        <div className="tile-cat">
          {module ? module.category : "Unknown module"}
          {!module && <span className="pipeline-warn"> · ⚠ module not installed</span>}
        </div>
      </div>
      {shown && (
        <Dropdown
          value={shown.id}
          triggerIcon="🧹"
          title={shown.description ?? undefined}
          options={actions.map((a) => ({ value: a.id, label: a.label, hint: a.description ?? undefined }))}
          onChange={(id) => {
            const chosen = offered.find((a) => a.id === id);
            if (chosen) props.onChange(withAction(step, chosen));
          }}
        />
      )}
      <label className="pipeline-step-stop">
        <input
          type="checkbox"
          checked={step.stopOnError === true}
          onChange={(e) => props.onChange({ ...step, stopOnError: e.target.checked })}
        />
        Stop on error
      </label>
      <button type="button" className="btn btn-ghost" title="Move up" disabled={index === 0} onClick={() => props.onMove(index - 1)}>
        ↑
      </button>
      <button
        type="button"
        className="btn btn-ghost"
        title="Move down"
        disabled={index === count - 1}
        onClick={() => props.onMove(index + 1)}
      >
        ↓
      </button>
      <button type="button" className="btn btn-danger" title="Remove" onClick={props.onRemove}>
        ✕
      </button>
    </div>
  );
}

function Divider() {
  return <hr style={{ border: 0, borderTop: "1px solid var(--border)", margin: "18px 0 4px" }} />;
}

/** The pipeline editor: name, icon, description, the ordered steps and the schedule. */
export function PipelineEditor({ draft, onDraft, editedId, modules, saving, onBack, onSave }: PipelineEditorProps) {
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [dragOver, setDragOver] = useState<number | null>(null);
  const setSteps = (update: (steps: PipelineStep[]) => PipelineStep[]) => onDraft((d) => ({ ...d, steps: update(d.steps) }));
  const title = editedId !== null ? `Edit ${draft.name || editedId}` : "New pipeline";

  const addModule = (id: string) => {
    const module = modules.find((m) => m.id === id);
    if (!module) return;
    const added = stepForModule(module);
    if (!added.ok) {
      pushToast(added.message, "error");
      return;
    }
    setSteps((steps) => [...steps, added.step]);
  };

  const moduleOptions = [
    { value: "", label: "- pick a module to add as the next step -" },
    ...modules.map((m) => ({
      value: m.id,
      label: `${m.icon ? m.icon + " " : ""}${m.name}${needsActions(m) ? "  ⚠ needs actions" : ""}`,
      hint: needsActions(m) ? "PowerShell module without declared actions - open in Custom Scans" : m.category,
    })),
  ];

  return (
    <div className="form builder-form pipeline-editor">
      <div className="builder-head">
        <button type="button" className="btn btn-ghost" title="Back to pipelines" onClick={onBack}>
          ← Back
        </button>
        <div className="builder-title">{title}</div>
        <button type="button" className="btn primary" disabled={saving} onClick={onSave}>
          {saving ? "Saving…" : "Save pipeline"}
        </button>
      </div>

      <div className="pipeline-name-row">
        <div className="form-row">
          <label htmlFor="pl-name">Name</label>
          <input
            id="pl-name"
            className="input"
            placeholder="Weekly Cleanup"
            value={draft.name}
            onChange={(e) => {
              const name = e.target.value;
              onDraft((d) => ({ ...d, name }));
            }}
          />
        </div>
        <div className="form-row">
          <label>Icon</label>
          <div className="pipeline-icons" role="group" aria-label="Icon">
            {pipelineIcons.map((icon) => (
              <button
                key={icon}
                type="button"
                className="btn btn-ghost pipeline-icon-choice"
                aria-pressed={draft.icon === icon}
                style={{
                  width: 36,
                  height: 36,
                  fontSize: 18,
                  padding: 0,
                  ...(draft.icon === icon && { borderColor: "var(--accent)", outline: "1px solid var(--accent)" }),
                }}
                onClick={() => onDraft((d) => ({ ...d, icon }))}
              >
                {icon}
              </button>
            ))}
          </div>
        </div>
      </div>

      <div className="form-row">
        <label htmlFor="pl-description">Description</label>
        <textarea
          id="pl-description"
          className="input"
          rows={2}
          placeholder="What does this pipeline do?"
          value={draft.description}
          onChange={(e) => {
            const description = e.target.value;
            onDraft((d) => ({ ...d, description }));
          }}
        />
      </div>

      <Divider />
      <div className="form-row">
        <label>Steps ({draft.steps.length})</label>
        <div className="setting-help">
          Steps run top-to-bottom. <b>Scan only</b> just lists items.<b> Clean safe</b> deletes items the module marked
          safe.<b> Clean all</b> deletes everything found (still goes to the Recycle Bin).
        </div>
        {draft.steps.length === 0 && <div className="pipeline-dim">No steps yet - pick a module below to add one.</div>}
        <div className="pipeline-steps">
          {draft.steps.map((s, i) => (
            <StepRow
              key={i}
              step={s}
              index={i}
              count={draft.steps.length}
              module={modules.find((m) => m.id === s.moduleId)}
              dragOver={dragOver === i}
              onChange={(next) => setSteps((steps) => steps.map((old, j) => (j === i ? next : old)))}
              onMove={(to) => setSteps((steps) => swapSteps(steps, i, to))}
              onRemove={() => setSteps((steps) => steps.filter((_, j) => j !== i))}
              onDragStart={() => setDragFrom(i)}
              onDragOver={() => setDragOver(i)}
              onDragLeave={() => setDragOver((over) => (over === i ? null : over))}
              onDrop={() => {
                if (dragFrom !== null && dragFrom !== i) {
                  const from = dragFrom;
                  setSteps((steps) => dropStep(steps, from, i));
                }
                setDragOver(null);
              }}
              onDragEnd={() => {
                setDragFrom(null);
                setDragOver(null);
              }}
            />
          ))}
        </div>
      </div>

      <div className="form-row">
        <label>Add module</label>
        <Dropdown
          value=""
          triggerIcon="➕"
          title="Pick a module to append as the next step"
          options={moduleOptions}
          onChange={(id) => {
            if (id !== "") addModule(id);
          }}
        />
      </div>

      <ScheduleEditor schedule={draft.schedule} onChange={(schedule) => onDraft((d) => ({ ...d, schedule }))} />
    </div>
  );
}
