import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errorText";
import { offerRestorePoint } from "./restorePoint";
import { pushToast } from "./toasts";
import { useUndo } from "./undo";

export interface ToggleItem {
  id: string;
  label: string;
}

export interface ToggleResult {
  ok: boolean;
  message: string;
}

/** The words one switch's change leaves: its restore point and its undo entry. */
export interface ToggleChangeTexts {
  /** The restore point offered before a switch is turned on. */
  restorePoint: (label: string) => string;
  /** The area word of the undo entry's id. */
  undoArea: string;
  undoLabel: (label: string) => string;
  undoDetail: (on: boolean) => string;
}

export interface ToggleListSource<T extends ToggleItem> {
  /** Reads the whole list; keep it one function for the screen's life (it drives the load). */
  list: () => Promise<unknown>;
  set: (id: string, on: boolean) => Promise<ToggleResult>;
  isOn: (item: T) => boolean;
  texts: ToggleChangeTexts;
}

/**
 * A list of switches read from the back-end and changed one at a time: the list, the
 * switches in flight, and the change of one with its restore point and undo entry.
 * The screen adds its own change of them all over `listRef`, `load` and `setBulkBusy`.
 */
export function useToggleList<T extends ToggleItem>({ list, set, isOn, texts }: ToggleListSource<T>) {
  const [items, setItems] = useState<T[]>([]);
  const [busy, setBusy] = useState<Record<string, boolean>>({});
  const [bulkBusy, setBulkBusy] = useState(false);
  const undo = useUndo();
  // The list as last answered, for the handlers that run across awaits.
  const listRef = useRef<T[]>([]);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    try {
      const answer = await list();
      const read = Array.isArray(answer) ? (answer as T[]) : [];
      listRef.current = read;
      if (mounted.current) setItems(read);
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    }
  }, [list]);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const labelOf = (id: string) => listRef.current.find((t) => t.id === id)?.label ?? id;

  const mark = (id: string, on: boolean) => {
    if (mounted.current) setBusy((b) => ({ ...b, [id]: on }));
  };

  const changeOne = async (item: T) => {
    const on = !isOn(item);
    mark(item.id, true);
    try {
      if (on) await offerRestorePoint(texts.restorePoint(labelOf(item.id)));
      const result = await set(item.id, on);
      if (!result.ok) {
        pushToast(result.message, "error");
      } else {
        undo.push({
          id: `${texts.undoArea}-${item.id}-${Date.now()}`,
          label: texts.undoLabel(labelOf(item.id)),
          detail: texts.undoDetail(on),
          undo: async () => {
            await set(item.id, !on);
            await load();
          },
        });
      }
      await load();
    } catch {
      // A rejected call shows nothing here; the switch is released below.
    } finally {
      mark(item.id, false);
    }
  };

  return { items, listRef, mounted, load, busy, isOn, changeOne, bulkBusy, setBulkBusy, undo };
}

export type ToggleListState<T extends ToggleItem> = ReturnType<typeof useToggleList<T>>;
