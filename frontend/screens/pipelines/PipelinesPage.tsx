import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { pickFile, pickSavePath, type DialogFilter } from "../../bridge/dialogs";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import type { Pipeline, PipelineRunReport } from "../../bridge/types";
import { askConfirm } from "../../components/confirm";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { PageHeader } from "../../components/PageHeader";
import { pushToast } from "../../components/toasts";
import type { ScreenProps } from "../../shell/screens";
import { PipelineCard } from "./PipelineCard";
import {
  checkDraft,
  createdPipeline,
  draftToPipeline,
  emptyPipelineDraft,
  pipelineDraft,
  pipelineTemplates,
  templateDraft,
  type PipelineDraft,
} from "./pipelineDraft";
import { PipelineEditor } from "./PipelineEditor";
import { PipelineHistoryModal } from "./PipelineHistoryModal";
import { PipelineRunModal } from "./PipelineRunModal";
import { usePipelineRun } from "./usePipelineRun";

export const PIPELINES_KEY = "page:pipelines";

const pipelineFilter: DialogFilter = { name: "Corvantix pipeline", extensions: ["json"] };

type LastRuns = Record<string, PipelineRunReport | null>;

/** The pipelines: cards with run, history and the file actions, the templates, and the editor. */
export function PipelinesPage({ modules }: Pick<ScreenProps, "modules">) {
  const list = watchPageData<Pipeline[]>(PIPELINES_KEY, api.listPipelines);
  const pipelines = Array.isArray(list.data) ? list.data : [];
  const [draft, setDraft] = useState<PipelineDraft | null>(null);
  const [editedId, setEditedId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [lastRuns, setLastRuns] = useState<LastRuns>({});
  const [historyOf, setHistoryOf] = useState<Pipeline | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const runState = usePipelineRun(
    useCallback((report: PipelineRunReport) => setLastRuns((old) => ({ ...old, [report.pipelineId]: report })), []),
  );

  // The last runs, asked one pipeline after the other whenever the list changes; only
  // the newest round replaces the map.
  const round = useRef(0);
  useEffect(() => {
    if (!Array.isArray(list.data)) return;
    const mine = ++round.current;
    const ids = list.data.map((p) => p.id);
    void (async () => {
      const next: LastRuns = {};
      for (const id of ids) {
        try {
          next[id] = (await api.lastPipelineRun(id)) ?? null;
        } catch {
          next[id] = null;
        }
      }
      if (mounted.current && round.current === mine) setLastRuns(next);
    })();
  }, [list.data]);

  useEffect(() => {
    if (list.error !== null) pushToast("Failed to load pipelines: " + list.error, "error");
  }, [list.error]);

  const reload = () => {
    list.reload().catch(() => {});
  };

  const openEditor = (next: PipelineDraft, id: string | null) => {
    setDraft(next);
    setEditedId(id);
  };
  const closeEditor = () => {
    setDraft(null);
    setEditedId(null);
  };

  const save = async () => {
    if (!draft) return;
    const check = checkDraft(draft);
    if (!check.ok) {
      pushToast(check.message, "error");
      return;
    }
    setSaving(true);
    const record = draftToPipeline(draft, editedId);
    try {
      const stored = editedId !== null ? await api.savePipeline(record) : await api.createPipeline(record);
      let addition = "";
      if (record.schedule.kind !== "off") {
        // A new pipeline's id is the one the back-end chose: its slug may have been taken.
        const id = editedId ?? stored?.id;
        try {
          const next = id ? await api.nextPipelineRunTime(id) : null;
          if (next !== null && next !== undefined) addition = ` · next run ${next}`;
        } catch {
          // The toast goes without the time.
        }
      }
      pushToast((editedId !== null ? "Pipeline updated" : "Pipeline saved") + addition, "success");
      if (mounted.current) closeEditor();
      reload();
    } catch (err) {
      pushToast("Save failed: " + errorText(err), "error");
      // The back-end may have stored a new pipeline before its scheduling failed: the
      // editor then becomes that pipeline, so that saving again edits it instead of
      // creating a second one.
      const fresh = await list.reload().catch(() => null);
      const created = editedId === null && fresh !== null ? createdPipeline(record, fresh) : undefined;
      if (created && mounted.current) {
        setEditedId(created.id);
        setDraft((d) => (d ? { ...d, id: created.id, ...(created.createdAt !== undefined && { createdAt: created.createdAt }) } : d));
      }
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  const clone = async (p: Pipeline) => {
    try {
      const copy = await api.clonePipeline(p.id, null);
      pushToast(`Cloned as "${copy.name}"`, "success");
      reload();
    } catch (err) {
      pushToast("Clone failed: " + errorText(err), "error");
    }
  };

  const remove = async (p: Pipeline) => {
    const confirmed = await askConfirm({
      title: "Delete pipeline?",
      message: `Delete "${p.name}"? This cannot be undone.`,
      confirmLabel: "Delete",
      destructive: true,
    });
    if (!confirmed) return;
    try {
      await api.deletePipeline(p.id);
      pushToast("Pipeline deleted", "success");
      reload();
    } catch (err) {
      pushToast("Delete failed: " + errorText(err), "error");
    }
  };

  const exportPipeline = async (p: Pipeline) => {
    try {
      const target = await pickSavePath(`${p.id}.corvantix-pipeline.json`, pipelineFilter);
      if (!target) return;
      await api.exportPipeline(p.id, target);
      pushToast("Exported " + p.name, "success");
    } catch (err) {
      pushToast("Export failed: " + errorText(err), "error");
    }
  };

  const importPipeline = async () => {
    try {
      const source = await pickFile(pipelineFilter);
      if (!source) return;
      const imported = await api.importPipeline(source);
      pushToast("Imported " + imported.name, "success");
      reload();
    } catch (err) {
      pushToast("Import failed: " + errorText(err), "error");
    }
  };

  const firstLoad = list.loading && list.data === null;
  const busyList = list.loading || list.refreshing;

  return (
    <div className="pipelines-page">
      <PageHeader
        title="Pipelines"
        icon="🧪"
        subtitle="Chain your favorite modules into one-click runs. Each step can scan only, clean safe items, or clean everything found."
        actions={
          <>
            <button type="button" className="btn" disabled={busyList} onClick={reload}>
              {firstLoad ? "Loading…" : busyList ? "Refreshing…" : "🔄 Refresh"}
            </button>
            <button type="button" className="btn btn-ghost" onClick={() => void importPipeline()}>
              ⬆ Import
            </button>
          </>
        }
      />
      {draft !== null ? (
        <PipelineEditor
          draft={draft}
          onDraft={(update) => setDraft((d) => (d ? update(d) : d))}
          editedId={editedId}
          modules={modules}
          saving={saving}
          onBack={closeEditor}
          onSave={() => void save()}
        />
      ) : busyList ? (
        <LoadingIndicator title="Loading pipelines…" body="Reading saved pipeline definitions from disk." />
      ) : (
        <div className="custom-grid">
          <button type="button" className="custom-tile create-tile" onClick={() => openEditor(emptyPipelineDraft, null)}>
            <span className="create-icon">+</span>
            <span className="create-title">New pipeline</span>
            <span className="create-sub">Sequence of scans + cleans</span>
          </button>
          {pipelines.map((p) => (
            <PipelineCard
              key={p.id}
              pipeline={p}
              modules={modules}
              lastRun={lastRuns[p.id] ?? null}
              runningId={runState.runningId}
              onRun={() => runState.run(p)}
              onAbort={() => runState.abort(p)}
              onEdit={() => openEditor(pipelineDraft(p), p.id)}
              onHistory={() => setHistoryOf(p)}
              onClone={() => void clone(p)}
              onExport={() => void exportPipeline(p)}
              onDelete={() => void remove(p)}
            />
          ))}
          {pipelines.length === 0 &&
            pipelineTemplates.map((t) => (
              <button type="button" key={t.name} className="custom-tile example-tile" onClick={() => openEditor(templateDraft(t), null)}>
                <span className="tile-icon">{t.icon}</span>
                <span className="tile-name">{t.name}</span>
                <span className="tile-cat example-tag">Template · {t.steps.length} steps</span>
                <span className="tile-desc">{t.description}</span>
              </button>
            ))}
        </div>
      )}
      <PipelineRunModal progress={runState.progress} report={runState.report} onClose={runState.closeWindow} />
      {historyOf && (
        <PipelineHistoryModal
          pipeline={historyOf}
          onClose={() => setHistoryOf(null)}
          onCleared={() => {
            const id = historyOf.id;
            setLastRuns((old) => ({ ...old, [id]: null }));
          }}
        />
      )}
    </div>
  );
}
