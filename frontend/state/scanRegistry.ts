import { useCallback, useSyncExternalStore } from "react";
import { api } from "../bridge/api";
import { errorText } from "../bridge/errorText";
import type { ScanResult } from "../bridge/types";
import { ChangeNotifier } from "./changeNotifier";
import { itemCount, writeLastScanSummary } from "./lastScanSummary";
import { readStoredJson, writeStoredJson } from "./storage";
import { storageKeys } from "./storageKeys";

export interface ScanState {
  scanning: boolean;
  result: ScanResult | null;
  /** What the module showed before the current or latest run: the basis of "since last". */
  previousResult: ScanResult | null;
  error: string | null;
  cancelled: boolean;
  startedAt: number | null;
  finishedAt: number | null;
}

export const idleScanState: Readonly<ScanState> = Object.freeze({
  scanning: false,
  result: null,
  previousResult: null,
  error: null,
  cancelled: false,
  startedAt: null,
  finishedAt: null,
});

/** The last successfully finished scan of one module, kept across restarts. */
export interface ScanHistoryEntry {
  finishedAt: number;
  itemCount: number;
  totalBytes: number;
}

export type ScanEntries = ReadonlyArray<readonly [string, ScanState]>;

export interface ScanRegistryDeps {
  runScan: (moduleId: string) => Promise<ScanResult>;
  cancelScan: (moduleId: string) => Promise<unknown>;
  now?: () => number;
}

interface CancelToken {
  cancelled: boolean;
}

function loadHistory(): Map<string, ScanHistoryEntry> {
  const value = readStoredJson(storageKeys.scanHistory);
  const history = new Map<string, ScanHistoryEntry>();
  if (typeof value !== "object" || value === null || Array.isArray(value)) return history;
  for (const [id, entry] of Object.entries(value)) {
    if (typeof entry === "object" && entry !== null) history.set(id, entry as ScanHistoryEntry);
  }
  return history;
}

/** The page-wide store of module scans; every place that runs or watches a module goes through it. */
export class ScanRegistry extends ChangeNotifier {
  private readonly states = new Map<string, ScanState>();
  private readonly inflight = new Map<string, Promise<ScanResult>>();
  private readonly cancelTokens = new Map<string, CancelToken>();
  private readonly history: Map<string, ScanHistoryEntry>;
  private snapshot: ScanEntries = [];
  private readonly now: () => number;

  constructor(private readonly deps: ScanRegistryDeps) {
    super();
    this.now = deps.now ?? Date.now;
    this.history = loadHistory();
  }

  get(moduleId: string): ScanState {
    return this.states.get(moduleId) ?? idleScanState;
  }

  /** The same list object until the next change, so a reader can tell a change by identity. */
  entries(): ScanEntries {
    return this.snapshot;
  }

  getHistory(moduleId: string): ScanHistoryEntry | null {
    return this.history.get(moduleId) ?? null;
  }

  /** Starts a scan of the module, or joins the one in flight. */
  run(moduleId: string): Promise<ScanResult> {
    const joined = this.inflight.get(moduleId);
    if (joined) return joined;

    const current = this.get(moduleId);
    this.set(moduleId, {
      scanning: true,
      result: null,
      previousResult: current.result ?? current.previousResult ?? null,
      error: null,
      cancelled: false,
      startedAt: this.now(),
      finishedAt: null,
    });

    const token: CancelToken = { cancelled: false };
    this.cancelTokens.set(moduleId, token);
    let call: Promise<ScanResult>;
    try {
      call = this.deps.runScan(moduleId);
    } catch (error) {
      call = Promise.reject(error);
    }
    const pending: Promise<ScanResult> = call.then(
      (result) => {
        this.release(moduleId, token, pending);
        if (!token.cancelled) this.finish(moduleId, result);
        return result;
      },
      (error: unknown) => {
        this.release(moduleId, token, pending);
        if (!token.cancelled) {
          this.set(moduleId, {
            scanning: false,
            result: null,
            error: errorText(error),
            finishedAt: this.now(),
          });
        }
        throw error;
      },
    );
    this.inflight.set(moduleId, pending);
    return pending;
  }

  /** Stops waiting for the module's scan at once and asks the back-end to stop it. */
  cancel(moduleId: string): void {
    const token = this.cancelTokens.get(moduleId);
    if (token) token.cancelled = true;
    this.cancelTokens.delete(moduleId);
    this.inflight.delete(moduleId);
    try {
      this.deps.cancelScan(moduleId).catch(() => {});
    } catch {
      // A refused cancel leaves the module shown as cancelled all the same.
    }
    this.set(moduleId, { scanning: false, cancelled: true, finishedAt: this.now() });
  }

  /** Forgets a module whose results were used; a held result becomes its previous one. */
  reset(moduleId: string): void {
    const state = this.states.get(moduleId);
    this.states.delete(moduleId);
    if (state?.result) this.states.set(moduleId, { ...idleScanState, previousResult: state.result });
    this.emit();
  }

  /** Empties the history and forgets every module that is not scanning. */
  clearHistory(): void {
    this.history.clear();
    this.storeHistory();
    for (const [id, state] of [...this.states]) {
      if (!state.scanning) this.states.delete(id);
    }
    this.emit();
  }

  override emit(): void {
    this.snapshot = [...this.states];
    super.emit();
  }

  private set(moduleId: string, changes: Partial<ScanState>): void {
    this.states.set(moduleId, { ...this.get(moduleId), ...changes });
    this.emit();
  }

  private finish(moduleId: string, result: ScanResult): void {
    const finishedAt = this.now();
    this.set(moduleId, { scanning: false, result, error: null, finishedAt });
    this.history.set(moduleId, {
      finishedAt,
      itemCount: itemCount(result),
      totalBytes: result.total_size ?? 0,
    });
    this.storeHistory();
    writeLastScanSummary([result], new Date(finishedAt));
  }

  // A newer run of the same module, started after a cancel, keeps its own entries.
  private release(moduleId: string, token: CancelToken, pending: Promise<ScanResult>): void {
    if (this.cancelTokens.get(moduleId) === token) this.cancelTokens.delete(moduleId);
    if (this.inflight.get(moduleId) === pending) this.inflight.delete(moduleId);
  }

  private storeHistory(): void {
    writeStoredJson(storageKeys.scanHistory, Object.fromEntries(this.history));
  }
}

/** The page's one registry. */
export const scanRegistry = new ScanRegistry({
  runScan: api.runScan,
  cancelScan: api.cancelScan,
});

/**
 * The current state of one module, drawn again after every change of the registry;
 * without a module id the idle state, with no subscription.
 */
export function watchScanState(
  moduleId: string | null | undefined,
  registry: ScanRegistry = scanRegistry,
): ScanState {
  const subscribe = useCallback(
    (listener: () => void) => (moduleId ? registry.subscribe(listener) : () => {}),
    [registry, moduleId],
  );
  return useSyncExternalStore(subscribe, () => (moduleId ? registry.get(moduleId) : idleScanState));
}
