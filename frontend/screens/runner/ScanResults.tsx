import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import type { ScanItem, ScanResult } from "../../bridge/types";
import { askConfirm } from "../../components/confirm";
import { joinClasses } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import {
  cleanConfirmation,
  cleanOutcome,
  GROUP_ROW_LIMIT,
  groupResult,
  groupTick,
  isSizeless,
  itemRow,
  planClean,
  toggleGroup,
  type ResultGroup,
} from "./resultGroups";

export interface ScanResultsProps {
  result: ScanResult;
  /** Called after a clean with the bytes the removals freed. */
  onCleaned: (freedBytes: number) => void;
}

const allIds = (result: ScanResult) => new Set(result.items.map((item) => item.id));

/** The grouped result of one scan, with selection and a confirmed Clean. */
export function ScanResults({ result, onCleaned }: ScanResultsProps) {
  const [shown, setShown] = useState(result);
  const [selected, setSelected] = useState<Set<string>>(() => allIds(result));
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const [busy, setBusy] = useState(false);
  // A new result selects everything again and folds every group.
  if (shown !== result) {
    setShown(result);
    setSelected(allIds(result));
    setExpanded(new Set());
  }

  const groups = useMemo(() => groupResult(result.items), [result]);
  const sizeless = isSizeless(result);
  const itemCount = result.items.length;

  if (itemCount === 0) {
    return (
      <div className="results">
        <div className="results-head">
          <div className="results-title">
            {result.module_name}
            <span className="results-meta">
              {`scanned in ${result.elapsed_ms} ms · nothing to clean ✨`}
            </span>
          </div>
        </div>
      </div>
    );
  }

  const selectedCount = result.items.reduce((n, item) => n + (selected.has(item.id) ? 1 : 0), 0);
  const selectedBytes = result.items.reduce(
    (sum, item) => sum + (selected.has(item.id) ? item.size || 0 : 0),
    0,
  );
  const allSelected = selectedCount === itemCount;
  const allExpanded = groups.every((g) => expanded.has(g.key));

  const toggleExpanded = (key: string) =>
    setExpanded((old) => {
      const next = new Set(old);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const toggleItem = (id: string) =>
    setSelected((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const clean = async () => {
    const plan = planClean(result, selected);
    if (plan.requests.length === 0 || busy) return;
    const ask = cleanConfirmation(result.module_name, plan);
    const confirmed = await askConfirm({ ...ask, destructive: true });
    if (!confirmed) return;
    setBusy(true);
    try {
      const answers = await api.deleteItems(plan.requests);
      const outcome = cleanOutcome(plan, answers);
      pushToast(outcome.text, outcome.kind);
      onCleaned(outcome.freed);
    } catch (error) {
      pushToast(`Clean failed: ${errorText(error)}`, "error");
    } finally {
      setBusy(false);
    }
  };

  let cleanLabel = "Cleaning…";
  if (!busy) {
    cleanLabel = `Clean ${selectedCount}`;
    if (!sizeless) cleanLabel += ` (${formatBytes(selectedBytes)})`;
  }

  return (
    <div className="results">
      <div className="results-head">
        <div className="results-title">
          {result.module_name}
          <span className="results-meta">
            {`· ${groups.length}${groups.length === 1 ? " group" : " groups"} · ${itemCount} items`}
            {sizeless ? "" : ` · ${formatBytes(result.total_size)}`}
          </span>
        </div>
        <div className="results-actions">
          <button
            type="button"
            className="btn ghost small"
            onClick={() => setSelected(allSelected ? new Set() : allIds(result))}
          >
            {allSelected ? "Deselect all" : "Select all"}
          </button>
          <button
            type="button"
            className="btn ghost small"
            onClick={() => setExpanded(allExpanded ? new Set() : new Set(groups.map((g) => g.key)))}
          >
            {allExpanded ? "Collapse all" : "Expand all"}
          </button>
          <button
            type="button"
            className="btn danger small"
            disabled={busy || selectedCount === 0}
            onClick={() => void clean()}
          >
            {cleanLabel}
          </button>
        </div>
      </div>
      {groups.map((group) => (
        <GroupBlock
          key={group.key}
          group={group}
          open={expanded.has(group.key)}
          sizeless={sizeless}
          resultTotal={result.total_size}
          selected={selected}
          onToggleOpen={() => toggleExpanded(group.key)}
          onToggleGroup={() => setSelected((old) => toggleGroup(group, old))}
          onToggleItem={toggleItem}
        />
      ))}
    </div>
  );
}

interface GroupBlockProps {
  group: ResultGroup;
  open: boolean;
  sizeless: boolean;
  resultTotal: number;
  selected: ReadonlySet<string>;
  onToggleOpen: () => void;
  onToggleGroup: () => void;
  onToggleItem: (id: string) => void;
}

function GroupBlock({
  group,
  open,
  sizeless,
  resultTotal,
  selected,
  onToggleOpen,
  onToggleGroup,
  onToggleItem,
}: GroupBlockProps) {
  const tick = groupTick(group, selected);
  const boxRef = useRef<HTMLInputElement>(null);
  // The mixed state exists only as a property, never as markup.
  useEffect(() => {
    if (boxRef.current) boxRef.current.indeterminate = tick === "some";
  }, [tick]);

  const share = resultTotal > 0 ? Math.min(100, (group.total / resultTotal) * 100) : 0;
  const count = group.items.length;
  const hidden = count - GROUP_ROW_LIMIT;

  return (
    <div className={joinClasses("group", open && "open")}>
      <div className="group-head">
        <input
          ref={boxRef}
          type="checkbox"
          checked={tick === "all"}
          onChange={onToggleGroup}
          aria-label={`Select ${group.label}`}
        />
        <button type="button" className="group-toggle" aria-expanded={open} onClick={onToggleOpen}>
          <span className={joinClasses("group-chevron", open && "open")} aria-hidden="true">
            ▶
          </span>
          <span className="group-icon" aria-hidden="true">
            {group.icon}
          </span>
          <span className="group-label">{group.label}</span>
          <span className="group-count">{`${count}${count === 1 ? " item" : " items"}`}</span>
          {!sizeless && (
            <span className="group-bar" aria-hidden="true">
              <span className="group-bar-fill" style={{ width: `${share}%` }} />
            </span>
          )}
          {!sizeless && <span className="group-size">{formatBytes(group.total)}</span>}
        </button>
      </div>
      {open && (
        <div className="group-items">
          {group.items.slice(0, GROUP_ROW_LIMIT).map((item) => (
            <ResultRow
              key={item.id}
              item={item}
              sizeless={sizeless}
              checked={selected.has(item.id)}
              onToggle={() => onToggleItem(item.id)}
            />
          ))}
          {hidden > 0 && <div className="group-more">{`…and ${hidden} more in this group`}</div>}
        </div>
      )}
    </div>
  );
}

interface ResultRowProps {
  item: ScanItem;
  sizeless: boolean;
  checked: boolean;
  onToggle: () => void;
}

function ResultRow({ item, sizeless, checked, onToggle }: ResultRowProps) {
  const row = itemRow(item, sizeless);
  return (
    <div className="result-row">
      <input type="checkbox" checked={checked} onChange={onToggle} aria-label={`Select ${row.pathLine}`} />
      <div className="path-cell">
        {row.tag !== null && row.name !== null && (
          <div className="reg-name">
            <span className="reg-tag">{row.tag}</span>
            <span className="reg-label">{row.name}</span>
          </div>
        )}
        <div className="path" title={row.pathLine}>
          {row.pathLine}
        </div>
        {row.extra !== null && <div className="reg-target">{row.extra}</div>}
      </div>
      <div className="size">{row.size}</div>
      <div className="age">{row.age}</div>
    </div>
  );
}
