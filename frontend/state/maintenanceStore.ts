import { api } from "../bridge/api";
import { listenEvent } from "../bridge/bridge";
import type { ToolRunResult } from "../bridge/types";
import { ChangeNotifier } from "./changeNotifier";

/** A maintenance task as `list_maintenance_tasks` lists it. */
export interface MaintenanceTask {
  id: string;
  label: string;
  icon: string;
  description: string;
  command: string;
  elevated: boolean;
  category: "Repair" | "Cache" | "Network" | string;
  risk: "low" | "medium" | "high" | string;
}

/** Payload of "maint://line". */
export interface MaintenanceLogLine {
  taskId: string;
  line: string;
  stream: "stdout" | "stderr" | "info" | string;
}

export interface LastRunRecord {
  ok: boolean;
  exitCode: number;
  cancelled: boolean;
  finishedAt: number;
  label: string;
}

export interface MaintenanceState {
  tasks: readonly MaintenanceTask[];
  tasksLoaded: boolean;
  running: ReadonlySet<string>;
  logs: ReadonlyMap<string, readonly MaintenanceLogLine[]>;
  lastRun: ReadonlyMap<string, LastRunRecord>;
}

export const LOG_LIMIT = 800;

export interface MaintenanceDeps {
  listTasks: () => Promise<MaintenanceTask[]>;
  runTask: (id: string) => Promise<ToolRunResult>;
  cancelTask: (id: string) => Promise<boolean>;
  /** Starts following "maint://line"; may fail, and the store then does without lines. */
  listenLines: (handler: (payload: unknown) => void) => Promise<unknown>;
  now?: () => number;
}

const NO_LINES: readonly MaintenanceLogLine[] = [];

/** The state of the back-end's maintenance tasks for the whole page, whichever screen is shown. */
export class MaintenanceStore extends ChangeNotifier {
  private tasks: readonly MaintenanceTask[] = [];
  private tasksLoaded = false;
  private pendingTasks: Promise<readonly MaintenanceTask[]> | null = null;
  private readonly running = new Set<string>();
  private readonly logs = new Map<string, readonly MaintenanceLogLine[]>();
  private readonly lastRun = new Map<string, LastRunRecord>();
  private readonly now: () => number;

  constructor(private readonly deps: MaintenanceDeps) {
    super();
    this.now = deps.now ?? Date.now;
    try {
      deps.listenLines((payload) => this.takeLine(payload)).catch(() => {});
    } catch {
      // Without the listener the store works without lines.
    }
  }

  getState(): MaintenanceState {
    return {
      tasks: this.tasks,
      tasksLoaded: this.tasksLoaded,
      running: this.running,
      logs: this.logs,
      lastRun: this.lastRun,
    };
  }

  /** The task list, asked of the back-end once; concurrent callers share one request. */
  loadTasks(): Promise<readonly MaintenanceTask[]> {
    if (this.tasksLoaded) return Promise.resolve(this.tasks);
    if (this.pendingTasks) return this.pendingTasks;
    const pending = this.deps.listTasks().then(
      (tasks) => {
        this.pendingTasks = null;
        this.tasks = tasks;
        this.tasksLoaded = true;
        this.emit();
        return this.tasks;
      },
      (error: unknown) => {
        this.pendingTasks = null;
        throw error;
      },
    );
    this.pendingTasks = pending;
    return pending;
  }

  isRunning(id: string): boolean {
    return this.running.has(id);
  }

  hasAnyRunning(): boolean {
    return this.running.size > 0;
  }

  getLogs(id: string): readonly MaintenanceLogLine[] {
    return this.logs.get(id) ?? NO_LINES;
  }

  getLastRun(id: string): LastRunRecord | null {
    return this.lastRun.get(id) ?? null;
  }

  clearLogs(id: string): void {
    this.logs.delete(id);
    this.emit();
  }

  /** Drops every last-run record and the logs of the tasks that are not running. */
  clearFinished(): void {
    this.lastRun.clear();
    for (const id of [...this.logs.keys()]) {
      if (!this.running.has(id)) this.logs.delete(id);
    }
    this.emit();
  }

  async runTask(task: MaintenanceTask): Promise<ToolRunResult> {
    if (this.running.has(task.id)) throw new Error(`task ${task.id} is already running`);
    this.running.add(task.id);
    this.logs.set(task.id, []);
    this.emit();
    try {
      const result = await this.deps.runTask(task.id);
      this.lastRun.set(task.id, {
        ok: result.ok,
        exitCode: result.exitCode,
        cancelled: result.cancelled === true,
        finishedAt: this.now(),
        label: task.label,
      });
      return result;
    } finally {
      this.running.delete(task.id);
      this.emit();
    }
  }

  cancelTask(id: string): Promise<boolean> {
    if (!this.running.has(id)) return Promise.resolve(false);
    return this.deps.cancelTask(id);
  }

  private takeLine(payload: unknown): void {
    if (typeof payload !== "object" || payload === null) return;
    const line = payload as MaintenanceLogLine;
    if (typeof line.taskId !== "string" || line.taskId === "") return;
    const old = this.logs.get(line.taskId) ?? NO_LINES;
    const kept = old.length >= LOG_LIMIT ? old.slice(old.length - (LOG_LIMIT - 1)) : old;
    this.logs.set(line.taskId, [...kept, line]);
    this.emit();
  }
}

/** The page's one maintenance store; it follows "maint://line" for the page's life. */
export const maintenanceStore = new MaintenanceStore({
  listTasks: () => api.listMaintenanceTasks() as Promise<MaintenanceTask[]>,
  runTask: api.runMaintenanceTask,
  cancelTask: api.cancelMaintenanceTask,
  listenLines: (handler) => listenEvent("maint://line", (event) => handler(event.payload)),
});
