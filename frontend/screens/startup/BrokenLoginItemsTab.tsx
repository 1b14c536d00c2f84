import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { Pill } from "../../components/Pill";
import { joinClasses, Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import {
  brokenSectionSubtitle,
  brokenSectionTitle,
  clickHeadCheckbox,
  headCheckbox,
  keepListedSelection,
  removalToast,
  removeConfirmTitle,
  REMOVE_CONFIRM_MESSAGE,
  revealInExplorer,
  toggleSelected,
  type BrokenLoginItem,
  type LoginItemRemovalReport,
} from "./startupRules";

export const BROKEN_CACHE_KEY = "page:broken-login-items";

const loadBrokenItems = () => api.brokenLoginItemsList() as Promise<BrokenLoginItem[]>;

export interface BrokenLoginItemRowProps {
  item: BrokenLoginItem;
  selected: boolean;
  expanded: boolean;
  onToggle: () => void;
  onToggleExpand: () => void;
}

export function BrokenLoginItemRow({ item, selected, expanded, onToggle, onToggleExpand }: BrokenLoginItemRowProps) {
  const target = item.resolvedTarget ?? null;
  return (
    <div className={joinClasses("brokenlogin-group", expanded && "open")} data-item-id={item.id}>
      <div className="brokenlogin-row" role="row">
        <input
          type="checkbox"
          aria-label={`Select ${item.name} for removal`}
          checked={selected}
          disabled={!item.removable}
          onChange={onToggle}
        />
        <button
          type="button"
          className={joinClasses("btn ghost small chev", expanded && "open")}
          aria-label={expanded ? "Hide details" : "Show details"}
          aria-expanded={expanded}
          onClick={onToggleExpand}
        >
          ›
        </button>
        <div className="brokenlogin-name">
          <span aria-hidden="true">{item.icon}</span> <span title={item.name}>{item.name}</span>
          {!item.removable && (
            <>
              {" "}
              <Pill tone="muted">read-only</Pill>
            </>
          )}
        </div>
        <div>
          <div>{item.source}</div>
          <div className="muted small" title={item.sourceDetail}>
            {item.sourceDetail}
          </div>
        </div>
        <div className="brokenlogin-reason" title={item.reason}>
          {item.reason}
        </div>
        <div className="brokenlogin-target">
          {target !== null ? <span title={target}>{target}</span> : <span className="muted">-</span>}
        </div>
      </div>
      {expanded && (
        <div className="brokenlogin-details">
          <dl>
            <dt>Reason</dt>
            <dd>{item.reason}</dd>
            <dt>Source</dt>
            <dd>{item.source}</dd>
            <dt>Source detail</dt>
            <dd className="mono">{item.sourceDetail}</dd>
            <dt>Raw command</dt>
            <dd className="mono">{item.command}</dd>
            <dt>Resolved target</dt>
            <dd className="mono">
              {target !== null ? (
                <>
                  {target}{" "}
                  <button
                    type="button"
                    className="brokenlogin-target-link"
                    title="Reveal in Explorer (parent dir is highlighted if it exists)"
                    onClick={() => void revealInExplorer(target)}
                  >
                    Reveal in Explorer →
                  </button>
                </>
              ) : (
                <span className="muted">-</span>
              )}
            </dd>
            <dt>Removable</dt>
            <dd>{item.removable ? "Yes" : <span className="muted">No - HKLM entries require an elevated rescan</span>}</dd>
          </dl>
        </div>
      )}
    </div>
  );
}

/** Login items whose target is gone; the removable ones are removed after a confirmation. */
export function BrokenLoginItemsTab() {
  const view = watchPageData<BrokenLoginItem[]>(BROKEN_CACHE_KEY, loadBrokenItems);
  const items = useMemo(() => (Array.isArray(view.data) ? view.data : []), [view.data]);
  const [selection, setSelection] = useState<string[]>([]);
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [removing, setRemoving] = useState(false);
  const toastedError = useRef<string | null>(null);

  useEffect(() => {
    if (view.error === null) {
      toastedError.current = null;
      return;
    }
    if (view.error === toastedError.current) return;
    toastedError.current = view.error;
    pushToast(`Couldn't scan login items: ${view.error}`, "error");
  }, [view.error]);

  useEffect(() => {
    setSelection((s) => keepListedSelection(s, items));
  }, [items]);

  const remove = async () => {
    const ids = [...selection];
    const confirmed = await askConfirm({
      title: removeConfirmTitle(ids.length),
      message: REMOVE_CONFIRM_MESSAGE,
      confirmLabel: "Remove",
      cancelLabel: "Cancel",
      destructive: true,
    });
    if (!confirmed) return;
    setRemoving(true);
    try {
      const report = (await api.brokenLoginItemsRemove(ids)) as LoginItemRemovalReport;
      const toast = removalToast(report);
      pushToast(toast.text, toast.error ? "error" : "success");
      setSelection([]);
      await view.reload().catch(() => {});
    } catch (error) {
      pushToast(`Remove failed: ${errorText(error)}`, "error");
    } finally {
      setRemoving(false);
    }
  };

  const head = headCheckbox(selection, items);
  const loadingNow = view.loading || view.refreshing;

  return (
    <>
      <div className="tab-toolbar" style={{ justifyContent: "flex-end", gap: 14, marginBottom: 12 }}>
        {selection.length > 0 && (
          <button type="button" className="btn primary destructive" disabled={removing} onClick={() => void remove()}>
            {removing ? "Removing…" : `Remove ${selection.length} selected`}
          </button>
        )}
        <button
          type="button"
          className="btn ghost"
          disabled={loadingNow}
          onClick={() => void view.reload().catch(() => {})}
        >
          {view.refreshing ? "Rescanning…" : "Rescan"}
        </button>
      </div>
      {loadingNow ? (
        <LoadingIndicator
          title="Scanning startup vectors…"
          body="Cross-checking Run keys, Startup shortcuts, scheduled tasks, and services for entries that point at missing executables."
        />
      ) : items.length === 0 ? (
        <EmptyState
          icon="✅"
          title="Nothing to clean up"
          body="Every enabled login item points to an existing file. Scheduled Tasks and Services are not validated here - see the Startup Manager for the full inventory."
        />
      ) : (
        <Section title={brokenSectionTitle(items)} subtitle={brokenSectionSubtitle(items)}>
          <div className="brokenlogin-table" role="table">
            <div className="brokenlogin-row brokenlogin-head" role="row">
              <input
                type="checkbox"
                aria-label="Select all removable"
                checked={head.checked}
                disabled={head.disabled}
                onChange={() => setSelection(clickHeadCheckbox(selection, items))}
              />
              <span />
              <span>Name</span>
              <span>Source</span>
              <span>Reason</span>
              <span>Target</span>
            </div>
            {items.map((item) => (
              <BrokenLoginItemRow
                key={item.id}
                item={item}
                selected={selection.includes(item.id)}
                expanded={expanded[item.id] === true}
                onToggle={() => setSelection((s) => toggleSelected(s, item))}
                onToggleExpand={() => setExpanded((e) => ({ ...e, [item.id]: !e[item.id] }))}
              />
            ))}
          </div>
        </Section>
      )}
    </>
  );
}
