import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { pushToast } from "../../components/toasts";
import { scanRegistry as pageScanRegistry, type ScanRegistry } from "../../state/scanRegistry";
import { modulePage } from "../modulePage";
import type { PageSetter } from "../routes";
import { announceUpdate } from "../updateNotice";
import { paletteRows, type PaletteAction, type PaletteEntry } from "./paletteEntries";

export interface CommandPaletteProps {
  open: boolean;
  initialQuery?: string;
  onClose: () => void;
  setPage: PageSetter;
  /** Loads the shell's module list again, after the back-end re-read its catalogue. */
  reloadModuleList?: () => Promise<unknown> | void;
  registry?: ScanRegistry;
}

export const LISTBOX_ID = "corvantix-cp-listbox";
const rowId = (index: number) => `corvantix-cp-row-${index}`;

/** Runs one action that calls the back-end; resolves when its command has ended, whatever the outcome. */
async function runAction(
  action: Exclude<PaletteAction, "cancel-all">,
  reloadModuleList: CommandPaletteProps["reloadModuleList"],
): Promise<void> {
  switch (action) {
    case "refresh-modules":
      try {
        await api.refreshModules();
        pushToast("Modules reloaded", "success");
        // The back-end's catalogue is fresh now; the screens read the shell's list.
        void reloadModuleList?.();
      } catch (error) {
        pushToast(`Reload failed: ${errorText(error)}`, "error");
      }
      return;
    case "check-updates":
      try {
        const answer = await api.checkForUpdates();
        if (announceUpdate(answer)) return;
        // As Settings reads it: a check that could not reach the server is no "latest".
        if (typeof answer?.notes === "string" && answer.notes.startsWith("Network error")) {
          pushToast(`Update check failed: ${answer.notes}`, "error");
        } else {
          pushToast("You're on the latest version.", "success");
        }
      } catch (error) {
        pushToast(`Update check failed: ${errorText(error)}`, "error");
      }
      return;
    case "open-recycle":
    case "open-data":
    case "open-audit": {
      const open = { "open-recycle": api.openRecycleBin, "open-data": api.openDataFolder, "open-audit": api.openAuditLog }[action];
      await Promise.resolve()
        .then(open)
        .catch(() => {});
      return;
    }
  }
}

function cancelAllScans(registry: ScanRegistry): void {
  for (const [id, state] of registry.entries()) if (state.scanning) registry.cancel(id);
  pushToast("Stopped all running scans", "success");
}

/** Search over every page, the main module scans and a few actions. */
export function CommandPalette({
  open,
  initialQuery,
  onClose,
  setPage,
  reloadModuleList,
  registry = pageScanRegistry,
}: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const [busy, setBusy] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  // Set afresh at every opening, before the first paint of the open palette.
  const [openedFor, setOpenedFor] = useState(false);
  if (open !== openedFor) {
    setOpenedFor(open);
    if (open) {
      setQuery(initialQuery ?? "");
      setActive(0);
      setBusy(false);
    }
  }

  const rows = useMemo(() => paletteRows(query), [query]);
  // A shorter list keeps the active row where it still exists, else its last row.
  const current = rows.length === 0 ? 0 : Math.min(active, rows.length - 1);

  useLayoutEffect(() => {
    if (!open) return;
    const input = inputRef.current;
    if (!input) return;
    input.focus();
    input.setSelectionRange(input.value.length, input.value.length);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const row = listRef.current?.querySelector<HTMLElement>(`[data-cp-idx="${current}"]`);
    row?.scrollIntoView?.({ block: "nearest" });
  }, [open, current, rows]);

  if (!open) return null;

  const run = (entry: PaletteEntry | undefined) => {
    if (!entry || busy) return;
    const op = entry.run;
    if (op.kind === "page") {
      setPage(op.page);
      onClose();
    } else if (op.kind === "scan") {
      registry.run(op.moduleId).catch((error: unknown) => {
        // A cancelled run stores no error, and its late failure says nothing new.
        if (registry.get(op.moduleId).error === null) return;
        pushToast(`${op.name} scan failed: ${errorText(error)}`, "error");
      });
      const target = modulePage(op.moduleId, null);
      setPage(target.page, target.tab);
      onClose();
    } else if (op.action === "cancel-all") {
      cancelAllScans(registry);
      onClose();
    } else {
      setBusy(true);
      void runAction(op.action, reloadModuleList).finally(onClose);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const count = rows.length;
    switch (event.key) {
      case "ArrowDown":
        if (count > 0) setActive((current + 1) % count);
        break;
      case "ArrowUp":
        if (count > 0) setActive((current - 1 + count) % count);
        break;
      case "Enter":
        run(rows[current]);
        break;
      case "Escape":
        onClose();
        break;
      case "Tab":
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  const showGroups = query === "";
  return (
    <div
      className="cp-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="cp-modal" role="dialog" aria-modal="true" aria-label="Command palette">
        <div className="cp-input-wrap">
          <span className="cp-input-icon" aria-hidden="true">
            ⌘
          </span>
          <input
            ref={inputRef}
            className="cp-input"
            type="text"
            value={query}
            placeholder="Type a command or search a page…"
            role="combobox"
            aria-expanded="true"
            aria-controls={LISTBOX_ID}
            aria-autocomplete="list"
            aria-activedescendant={rows.length > 0 ? rowId(current) : undefined}
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(0);
            }}
            onKeyDown={onKeyDown}
          />
        </div>
        <div ref={listRef} className="cp-list" id={LISTBOX_ID} role="listbox" aria-label="Commands">
          {rows.length === 0 ? (
            <div className="cp-empty">No matches.</div>
          ) : (
            rows.map((entry, index) => (
              <PaletteRow
                key={entry.id}
                entry={entry}
                index={index}
                active={index === current}
                groupLabel={showGroups && entry.group !== rows[index - 1]?.group ? entry.group : null}
                onHover={() => setActive(index)}
                onRun={() => run(entry)}
              />
            ))
          )}
        </div>
        <div className="cp-foot" aria-hidden="true">
          <span>
            <kbd>↑</kbd>
            <kbd>↓</kbd> navigate
          </span>
          <span>
            <kbd>↵</kbd> select
          </span>
          <span>
            <kbd>Esc</kbd> close
          </span>
        </div>
      </div>
    </div>
  );
}

interface PaletteRowProps {
  entry: PaletteEntry;
  index: number;
  active: boolean;
  groupLabel: string | null;
  onHover: () => void;
  onRun: () => void;
}

function PaletteRow({ entry, index, active, groupLabel, onHover, onRun }: PaletteRowProps) {
  return (
    <>
      {groupLabel && (
        <div className="cp-group-label" role="presentation">
          {groupLabel}
        </div>
      )}
      <div
        className={active ? "cp-row active" : "cp-row"}
        id={rowId(index)}
        data-cp-idx={index}
        role="option"
        aria-selected={active}
        onMouseMove={active ? undefined : onHover}
        onClick={onRun}
      >
        <span className="cp-row-icon" aria-hidden="true">
          {entry.icon}
        </span>
        <span className="cp-row-label">{entry.label}</span>
        {entry.hint && <span className="cp-row-hint">{entry.hint}</span>}
      </div>
    </>
  );
}
