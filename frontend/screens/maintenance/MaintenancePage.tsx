import { useCallback, useEffect, useState } from "react";
import { errorText } from "../../bridge/errorText";
import { askConfirm } from "../../components/confirm";
import { ElevationBanner } from "../../components/ElevationBanner";
import { InfoPopover } from "../../components/InfoPopover";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { offerRestorePoint } from "../../components/restorePoint";
import { pushToast } from "../../components/toasts";
import { useStoreVersion } from "../../state/changeNotifier";
import { maintenanceStore, type MaintenanceStore, type MaintenanceTask } from "../../state/maintenanceStore";
import { MaintenanceLogModal } from "./MaintenanceLogModal";
import {
  abortMessage,
  formatMaintenanceAgo,
  lastRunBadge,
  maintenanceSections,
  riskTone,
  runToast,
} from "./maintenanceRules";

async function runFromScreen(store: MaintenanceStore, task: MaintenanceTask) {
  if (store.isRunning(task.id)) return;
  if (task.risk === "high") {
    const go = await askConfirm({
      title: `${task.label} is irreversible`,
      message: task.description,
      confirmLabel: "Run",
      destructive: true,
    });
    if (!go) return;
    await offerRestorePoint(`Corvantix: ${task.label}`);
  }
  try {
    const result = await store.runTask(task);
    const [text, kind] = runToast(task, result);
    pushToast(text, kind);
  } catch (error) {
    pushToast(`Failed: ${errorText(error)}`, "error");
  }
}

async function abortFromScreen(store: MaintenanceStore, task: MaintenanceTask) {
  const go = await askConfirm({
    title: `Abort ${task.label}?`,
    message: abortMessage(task),
    confirmLabel: "Abort",
    destructive: true,
  });
  if (!go) return;
  try {
    if (await store.cancelTask(task.id)) pushToast(`Aborting ${task.label}…`, "success");
    else pushToast(`Couldn't abort ${task.label} - it may already be finishing.`, "error");
  } catch (error) {
    pushToast(`Abort failed: ${errorText(error)}`, "error");
  }
}

function TaskCard({ task, store, onLog }: { task: MaintenanceTask; store: MaintenanceStore; onLog: () => void }) {
  const running = store.isRunning(task.id);
  const lines = store.getLogs(task.id).length;
  const last = store.getLastRun(task.id);
  return (
    <div className={`maint-card${running ? " is-running" : ""}`} data-task={task.id}>
      <div className="maint-card-head">
        <span className="maint-card-icon" aria-hidden="true">
          {task.icon}
        </span>
        <div className="maint-card-titles">
          <div className="maint-card-name">
            {task.label}
            <InfoPopover title={`Show command for ${task.label}`} copyValue={task.command} copyLabel="Command">
              <div className="maint-cmd-popover-title">Underlying command</div>
              <code className="maint-cmd-popover-code">{task.command}</code>
            </InfoPopover>
            <span className="maint-pills">
              {task.elevated && <Pill tone="muted">UAC</Pill>}
              <Pill tone={riskTone(task.risk)}>{`${task.risk} risk`}</Pill>
            </span>
          </div>
          <div className="maint-card-desc">{task.description}</div>
        </div>
        <div className="maint-card-actions">
          {(running || lines > 0) && (
            <button type="button" className="btn ghost small" title="Open the live log in a side panel" onClick={onLog}>
              Log
            </button>
          )}
          {running ? (
            <>
              <button
                type="button"
                className="btn danger small"
                title="Abort this maintenance task"
                onClick={() => void abortFromScreen(store, task)}
              >
                ✕ Abort
              </button>
              <button type="button" className="btn primary small" disabled>
                Running…
              </button>
            </>
          ) : (
            <button type="button" className="btn primary small" onClick={() => void runFromScreen(store, task)}>
              ▶ Run
            </button>
          )}
        </div>
      </div>
      <div className="maint-card-status">
        {running ? (
          <span className="maint-running">
            <span className="maint-spinner" aria-hidden="true" />
            Running…{" "}
            <span className="maint-last-run-time" aria-live="polite">{`${lines} lines`}</span>
          </span>
        ) : last ? (
          <span className="maint-last-run" title={`Finished ${new Date(last.finishedAt).toLocaleString()}`}>
            <Pill tone={lastRunBadge(last)[1]}>{lastRunBadge(last)[0]}</Pill>
            <span className="maint-last-run-time">{formatMaintenanceAgo(last.finishedAt, Date.now())}</span>
          </span>
        ) : (
          <span className="muted">Not run yet</span>
        )}
      </div>
    </div>
  );
}

/** The Windows repair and network tools, run through the page-wide maintenance store. */
export function MaintenancePage({ store = maintenanceStore }: { store?: MaintenanceStore; page?: string }) {
  useStoreVersion(store);
  const [logTask, setLogTask] = useState<string | null>(null);

  useEffect(() => {
    store.loadTasks().catch((error: unknown) => {
      pushToast(`Couldn't load maintenance tasks: ${errorText(error)}`, "error");
    });
  }, [store]);

  const closeLog = useCallback(() => setLogTask(null), []);
  const state = store.getState();
  // An answer that is no list shows as none rather than breaking the screen.
  const tasks = Array.isArray(state.tasks) ? state.tasks : [];
  const tasksLoaded = state.tasksLoaded;
  const openTask = tasks.find((t) => t.id === logTask) ?? null;

  return (
    <div className="page maintenance-page">
      <PageHeader
        icon="🛠️"
        title="Maintenance"
        subtitle="One-click Windows repair, optimization, and network reset. Most tasks need elevation - accept the UAC prompt when it appears."
      />
      <ElevationBanner reason="DISM, SFC, network reset, and most repair tasks need admin to run." />
      {!tasksLoaded && tasks.length === 0 && <div className="muted">Loading…</div>}
      {maintenanceSections(tasks).map((section) => (
        <div key={section.category} className="maint-section">
          <div className="maint-section-title">{section.category}</div>
          <div className="maint-grid">
            {section.tasks.map((task) => (
              <TaskCard key={task.id} task={task} store={store} onLog={() => setLogTask(task.id)} />
            ))}
          </div>
        </div>
      ))}
      {openTask && <MaintenanceLogModal task={openTask} store={store} onClose={closeLog} />}
    </div>
  );
}
