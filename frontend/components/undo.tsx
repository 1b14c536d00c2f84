import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText } from "../bridge/errorText";
import { pushToast } from "./toasts";

export interface UndoEntry {
  /** Unique; built from an area word, the object's id and the time, e.g. "startup-<id>-<ms>". */
  id: string;
  label: string;
  detail?: string;
  undo: () => Promise<unknown>;
}

export const UNDO_LIMIT = 20;

export interface UndoApi {
  /** Oldest first. */
  stack: readonly UndoEntry[];
  push: (entry: UndoEntry) => void;
  undoLast: () => Promise<void>;
  clear: () => void;
}

const UndoContext = createContext<UndoApi | null>(null);

/** Holds the page's undo stack in memory; wraps everything the shell draws. */
export function UndoProvider({ children }: { children: ReactNode }) {
  // The ref is the stack itself, so that calls made before the next drawing see
  // every change; the state only draws it.
  const stackRef = useRef<readonly UndoEntry[]>([]);
  const [stack, setStack] = useState<readonly UndoEntry[]>([]);
  const running = useRef(false);

  const update = useCallback((next: readonly UndoEntry[]) => {
    stackRef.current = next;
    setStack(next);
  }, []);

  const push = useCallback(
    (entry: UndoEntry) => {
      const next = [...stackRef.current, entry];
      update(next.length > UNDO_LIMIT ? next.slice(next.length - UNDO_LIMIT) : next);
    },
    [update],
  );

  const undoLast = useCallback(async () => {
    if (running.current) return;
    const entry = stackRef.current[stackRef.current.length - 1];
    if (!entry) return;
    running.current = true;
    // Taken off before it runs, so a failure does not put it back.
    update(stackRef.current.slice(0, -1));
    try {
      await entry.undo();
      pushToast(`Undid: ${entry.label}`, "success");
    } catch (error) {
      pushToast(`Undo failed: ${errorText(error)}`, "error");
    } finally {
      running.current = false;
    }
  }, [update]);

  const clear = useCallback(() => update([]), [update]);

  const value = useMemo(() => ({ stack, push, undoLast, clear }), [stack, push, undoLast, clear]);
  return <UndoContext.Provider value={value}>{children}</UndoContext.Provider>;
}

export function useUndo(): UndoApi {
  const value = useContext(UndoContext);
  if (!value) throw new Error("UndoProvider missing");
  return value;
}

/** The bar above the page that offers to undo the newest recorded action. */
export function UndoRibbon() {
  const { stack, undoLast, clear } = useUndo();
  const newest = stack[stack.length - 1];
  if (!newest) return null;
  return (
    <div className="undo-ribbon">
      <span className="undo-ribbon-label">
        Last action: <strong>{newest.label}</strong>
        {newest.detail ? <span className="undo-ribbon-detail"> · {newest.detail}</span> : null}
      </span>
      <span className="undo-ribbon-count">{stack.length} undoable</span>
      <button type="button" className="btn small" onClick={() => void undoLast()}>
        Undo
      </button>
      <button type="button" className="btn ghost small" onClick={clear}>
        Clear
      </button>
    </div>
  );
}
