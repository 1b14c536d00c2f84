import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { EmptyState } from "../../components/EmptyState";
import { pushToast } from "../../components/toasts";
import { filterContextMenu, type ContextMenuEntry } from "./tweakRules";

interface ContextMenuResult {
  ok: boolean;
  disabled: boolean;
  message: string;
}

/** Explorer's context-menu verbs by scope, disabled and enabled again by renaming. */
export function ContextMenuList() {
  const [entries, setEntries] = useState<ContextMenuEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [filter, setFilter] = useState("");
  const mounted = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const answer = await api.listContextMenuEntries();
      if (mounted.current && Array.isArray(answer)) setEntries(answer as ContextMenuEntry[]);
    } catch {
      // The list stays as it was.
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const change = async (entry: ContextMenuEntry) => {
    try {
      const result = (await api.setContextMenuDisabled(entry.id, !entry.disabled)) as ContextMenuResult;
      if (result.ok) {
        pushToast(result.disabled ? "Disabled" : "Enabled", "success");
        await load();
      } else {
        pushToast(`Failed: ${result.message}`, "error");
      }
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    }
  };

  const groups = filterContextMenu(entries, filter);

  return (
    <>
      <div className="single-scan-toolbar">
        <button type="button" className="btn" disabled={loading} onClick={() => void load()}>
          {loading ? "Loading…" : "🔄 Refresh"}
        </button>
      </div>
      <div className="tab-pane">
        <p className="muted">
          Disabling renames the registry key (prefixes with <code>_</code>) - Explorer ignores keys starting with{" "}
          <code>_</code>, so the verb disappears from the menu without losing its definition. You can re-enable any
          time.
        </p>
        <div className="tab-toolbar">
          <input
            className="tab-input"
            placeholder="Filter by name, scope, or provider…"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
          />
        </div>
        {loading ? (
          <EmptyState icon="⏳" title="Scanning registry shell verbs…" />
        ) : groups.length === 0 ? (
          <EmptyState icon="🖱️" title="No entries match" />
        ) : (
          groups.map((group) => (
            <div key={group.scope} className="ctx-group">
              <div className="ctx-group-head">{`${group.scope} (${group.entries.length})`}</div>
              {group.entries.map((entry) => (
                <div key={entry.id} className="ctx-row" data-entry-id={entry.id}>
                  <div>
                    <div className="ctx-name">
                      {entry.displayName}
                      {entry.disabled && <span className="badge-warn">DISABLED</span>}
                    </div>
                    <div className="ctx-meta" title={entry.keyPath}>
                      {entry.provider || entry.keyPath}
                    </div>
                  </div>
                  <button
                    type="button"
                    className={entry.disabled ? "btn primary" : "btn"}
                    onClick={() => void change(entry)}
                  >
                    {entry.disabled ? "Enable" : "Disable"}
                  </button>
                </div>
              ))}
            </div>
          ))
        )}
      </div>
    </>
  );
}
