import { useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { pickFolder } from "../../bridge/dialogs";
import { errorText } from "../../bridge/errorText";
import type { EmptyFolder } from "../../bridge/types";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { pushToast } from "../../components/toasts";
import { formatCount } from "../../lib/format";

const HUB_PAGE = "deep-clean";

const seconds = (ms: number) => `${(ms / 1000).toFixed(1)}s`;
const plural = (count: number) => (count === 1 ? "" : "s");

interface FinishedSearch {
  root: string;
  scanned: number;
  elapsedMs: number;
}

/** Finds folders whose whole subtree holds no file, and recycles the chosen ones. */
export function EmptyFoldersPanel() {
  const [root, setRoot] = useState("");
  // One flag for a running search and a running recycle.
  const [busy, setBusy] = useState(false);
  const [folders, setFolders] = useState<EmptyFolder[]>([]);
  // Paths in the order they were ticked: the order of the removal requests.
  const [selected, setSelected] = useState<string[]>([]);
  const [finished, setFinished] = useState<FinishedSearch | null>(null);
  const searchNumber = useRef(0);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const pick = async () => {
    try {
      const chosen = await pickFolder();
      if (chosen !== null && shown.current) setRoot(chosen);
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    }
  };

  const scan = async () => {
    if (root.trim() === "") {
      pushToast("Pick a root folder first", "error");
      return;
    }
    const number = ++searchNumber.current;
    const typed = root;
    setBusy(true);
    setFolders([]);
    setSelected([]);
    setFinished(null);
    const release = busyTracker.markBusy(HUB_PAGE);
    const latest = () => shown.current && number === searchNumber.current;
    try {
      const answer = await api.findEmptyFolders(typed);
      if (!latest()) return;
      const found = Array.isArray(answer.folders) ? answer.folders : [];
      setFolders(found);
      setFinished({ root: typed, scanned: answer.scanned, elapsedMs: answer.elapsedMs });
      if (answer.cancelled) {
        pushToast(`Scan cancelled - ${found.length} partial result${plural(found.length)}`, "error");
      } else {
        pushToast(
          `Found ${found.length} empty folder${plural(found.length)} in ${formatCount(answer.scanned)} dirs (${seconds(answer.elapsedMs)})`,
          "success",
        );
      }
    } catch (error) {
      if (latest()) pushToast(`Scan failed: ${errorText(error)}`, "error");
    } finally {
      release();
      if (latest()) setBusy(false);
    }
  };

  const cancel = () => {
    api.cancelFindEmptyFolders().catch(() => {});
  };

  const allSelected = folders.length > 0 && folders.every((f) => selected.includes(f.path));

  const toggle = (path: string) =>
    setSelected((old) => (old.includes(path) ? old.filter((p) => p !== path) : [...old, path]));

  const recycle = async () => {
    if (selected.length === 0) return;
    const paths = selected;
    const confirmed = await askConfirm({
      title: "Recycle empty folders?",
      message: `Send ${paths.length} empty folder${plural(paths.length)} to the Recycle Bin?`,
      confirmLabel: "Recycle",
      destructive: true,
    });
    if (!confirmed) return;
    setBusy(true);
    try {
      const answers = await api.deletePaths(paths);
      const ok = answers.filter((a) => a.ok).length;
      pushToast(
        `${ok}/${answers.length} moved to Recycle Bin`,
        ok === answers.length ? "success" : "error",
      );
      // A folder that could not be recycled leaves the list too: the audit log has why.
      if (shown.current) {
        setFolders((list) => list.filter((f) => !paths.includes(f.path)));
        setSelected([]);
      }
    } catch (error) {
      pushToast(`Delete failed: ${errorText(error)}`, "error");
    } finally {
      if (shown.current) setBusy(false);
    }
  };

  return (
    <div className="empty-folders">
      <p className="ef-intro">
        Find directories whose entire subtree is empty (no files anywhere beneath them). Only the
        topmost empty folder in each chain is reported. Symlinks, junctions, <code>$</code>-prefixed
        system dirs, and VCS metadata (<code>.git</code>, <code>.svn</code>, <code>.hg</code>) are
        skipped. Deletes go to the Recycle Bin.
      </p>
      <div className="tab-toolbar">
        <input
          className="tab-input"
          type="text"
          placeholder="Pick a root folder"
          value={root}
          disabled={busy}
          onChange={(event) => setRoot(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") void scan();
          }}
        />
        <button type="button" className="btn" disabled={busy} onClick={() => void pick()}>
          📁 Pick
        </button>
        {busy ? (
          <button type="button" className="btn ghost" onClick={cancel}>
            ✕ Cancel
          </button>
        ) : (
          <button
            type="button"
            className="btn primary"
            disabled={root.trim() === ""}
            onClick={() => void scan()}
          >
            ▶ Scan
          </button>
        )}
        {finished && !busy && (
          <span className="ef-summary">
            {`${folders.length} empty · scanned ${formatCount(finished.scanned)} dirs · ${seconds(finished.elapsedMs)}`}
          </span>
        )}
      </div>
      {busy && <EmptyState icon="⏳" title={`Walking subtree under ${root}`} />}
      {!busy && finished && folders.length === 0 && (
        <EmptyState icon="📁" title="No empty folders" body={`Nothing under ${finished.root}.`} />
      )}
      {folders.length > 0 && (
        <>
          <div className="ef-toolbar">
            <button
              type="button"
              className="btn ghost small"
              onClick={() => setSelected(allSelected ? [] : folders.map((f) => f.path))}
            >
              {allSelected ? "Deselect all" : "Select all"}
            </button>
            <button
              type="button"
              className="btn danger small"
              disabled={busy || selected.length === 0}
              onClick={() => void recycle()}
            >
              {`🗑 Send ${selected.length} to Recycle Bin`}
            </button>
          </div>
          <div className="empty-folders-list">
            {folders.map((folder) => (
              <label className="empty-folder-row" key={folder.path}>
                <input
                  type="checkbox"
                  checked={selected.includes(folder.path)}
                  onChange={() => toggle(folder.path)}
                />
                <span className="ef-icon" aria-hidden="true">
                  📁
                </span>
                <span className="ef-path" title={folder.path}>
                  {folder.path}
                </span>
                <span className="ef-depth">{`depth ${folder.depth}`}</span>
              </label>
            ))}
          </div>
        </>
      )}
    </div>
  );
}
