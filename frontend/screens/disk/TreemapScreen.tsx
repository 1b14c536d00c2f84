import { useCallback, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { pickFolder } from "../../bridge/dialogs";
import { errorText } from "../../bridge/errorText";
import type { DeleteResult } from "../../bridge/types";
import { useBackendEvent } from "../../bridge/useBackendEvent";
import { askConfirm } from "../../components/confirm";
import { joinClasses } from "../../components/Section";
import { useShown } from "../../components/useShown";
import { pushToast } from "../../components/toasts";
import { formatBytes, formatCount } from "../../lib/format";
import { readStored, writeStored } from "../../state/storage";
import { storageKeys } from "../../state/storageKeys";
import { fileTypeOf, heatPalette } from "./treemapColors";
import { TreemapDrawing } from "./TreemapDrawing";
import {
  baseName,
  canvasSize,
  layoutTreemap,
  type CanvasSize,
  type TreemapNode,
  type TreemapResult,
} from "./treemapLayout";

const HUB_PAGE = "disk-space";
const TOP_N = 60;
const TOOLTIP_W = 340;
const TOOLTIP_H = 90;

interface Crumb {
  path: string;
  name: string;
}

interface TreemapProgress {
  files: number;
  totalBytes: number;
}

function rememberedRoot(): string {
  const stored = readStored(storageKeys.treemapLastPath);
  return stored !== null && stored.trim() !== "" ? stored : "C:\\";
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));
const percent = (part: number, whole: number) => `${((part / (whole || 1)) * 100).toFixed(1)}%`;

function Swatch({ node, share }: { node: TreemapNode; share: number }) {
  const palette = node.isDir ? heatPalette(share) : fileTypeOf(node.name);
  return (
    <span
      className="treemap-legend-swatch"
      style={{
        background: `linear-gradient(180deg, ${palette.top}, ${palette.bottom})`,
        border: `1px solid ${palette.stroke}`,
      }}
    />
  );
}

/** Maps the disk usage of one folder's children; drill in, go back, reveal or recycle. */
export function TreemapScreen() {
  const [root, setRoot] = useState(rememberedRoot);
  const [crumbs, setCrumbs] = useState<Crumb[]>([]);
  const [result, setResult] = useState<TreemapResult | null>(null);
  const [scanning, setScanning] = useState(false);
  const [progress, setProgress] = useState<TreemapProgress | null>(null);
  const [hovered, setHovered] = useState<TreemapNode | null>(null);
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const [selected, setSelected] = useState<TreemapNode | null>(null);
  const [size, setSize] = useState<CanvasSize>(canvasSize({ w: 0, h: 0 }));
  const canvasRef = useRef<HTMLDivElement>(null);
  const shown = useShown();
  const scanNumber = useRef(0);

  useBackendEvent<TreemapProgress>("treemap://progress", (event) => {
    const payload = event.payload;
    if (payload && typeof payload.files === "number") setProgress(payload);
  });

  const hasData = result !== null;
  useLayoutEffect(() => {
    const element = canvasRef.current;
    if (!element) return;
    const measure = () => {
      const next = canvasSize({ w: element.clientWidth, h: element.clientHeight });
      setSize((old) => (old.w === next.w && old.h === next.h ? old : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [hasData]);

  const cells = useMemo(() => (result ? layoutTreemap(result.children, size) : []), [result, size]);
  const childrenTotal = useMemo(
    () => (result ? result.children.reduce((sum, c) => sum + c.sizeBytes, 0) || 1 : 1),
    [result],
  );

  const scan = useCallback(async (path: string) => {
    const number = ++scanNumber.current;
    setScanning(true);
    setResult(null);
    setSelected(null);
    setHovered(null);
    setProgress({ files: 0, totalBytes: 0 });
    const release = busyTracker.markBusy(HUB_PAGE);
    const current = () => shown.current && number === scanNumber.current;
    try {
      const answer = (await api.treemapScan(path, TOP_N)) as TreemapResult;
      if (current()) setResult(answer);
      writeStored(storageKeys.treemapLastPath, path);
    } catch (error) {
      if (current()) pushToast(`Scan failed: ${errorText(error)}`, "error");
    } finally {
      release();
      if (current()) {
        setScanning(false);
        setProgress(null);
      }
    }
  }, []);

  const scanTyped = () => {
    setCrumbs([]);
    void scan(root);
  };

  const drill = (node: TreemapNode) => {
    if (!node.isDir || !result) return;
    setCrumbs((old) => [...old, { path: result.root, name: baseName(result.root) }]);
    setRoot(node.path);
    void scan(node.path);
  };

  const goToCrumb = (index: number) => {
    const crumb = crumbs[index];
    if (!crumb) return;
    setRoot(crumb.path);
    setCrumbs(crumbs.slice(0, index));
    void scan(crumb.path);
  };

  const pick = async () => {
    try {
      const chosen = await pickFolder();
      if (chosen !== null && shown.current) {
        setRoot(chosen);
        setCrumbs([]);
      }
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    }
  };

  const reveal = async (node: TreemapNode) => {
    try {
      await api.revealPath(node.path);
    } catch (error) {
      pushToast(`Open failed: ${errorText(error)}`, "error");
    }
  };

  const recycle = async (node: TreemapNode) => {
    const sizeText = formatBytes(node.sizeBytes);
    const confirmed = await askConfirm(
      node.isDir
        ? {
            title: `Recycle "${node.name}" and everything inside?`,
            message: `This moves the entire folder (${sizeText}) to the Recycle Bin. You can restore it from there if needed.`,
            confirmLabel: "Send to Recycle Bin",
            destructive: true,
          }
        : {
            title: `Recycle "${node.name}"?`,
            message: `This moves the file (${sizeText}) to the Recycle Bin.`,
            confirmLabel: "Send to Recycle Bin",
            destructive: true,
          },
    );
    if (!confirmed) return;
    try {
      const answers: DeleteResult[] = await api.deleteItems([{ path: node.path, kind: "file", valueName: null }]);
      const first = answers[0];
      if (first?.ok) {
        pushToast(`Recycled ${node.name} (${sizeText})`, "success");
        if (!shown.current) return;
        setSelected(null);
        void scan(result?.root ?? root);
      } else {
        pushToast(`Couldn't recycle: ${first?.error || "unknown error"}`, "error");
      }
    } catch (error) {
      pushToast(`Recycle failed: ${errorText(error)}`, "error");
    }
  };

  const track = (event: MouseEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    setPointer({ x: event.clientX - box.left, y: event.clientY - box.top });
  };

  return (
    <div className="treemap-screen">
      <div className="treemap-controls">
        <input
          type="text"
          className="treemap-path"
          placeholder="C:\"
          aria-label="Folder to map"
          value={root}
          disabled={scanning}
          onChange={(event) => setRoot(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !scanning) scanTyped();
          }}
        />
        <button type="button" className="btn" disabled={scanning} onClick={() => void pick()}>
          📁 Pick…
        </button>
        {scanning ? (
          <button type="button" className="btn" onClick={() => void api.cancelTreemapScan().catch(() => {})}>
            ✕ Cancel
          </button>
        ) : (
          <button type="button" className="btn primary" onClick={scanTyped}>
            ▶ Scan
          </button>
        )}
        {scanning && progress && (
          <span className="treemap-progress">
            {`Scanning… ${formatCount(progress.files)} files · ${formatBytes(progress.totalBytes)}`}
          </span>
        )}
        {result && (
          <span className="treemap-total">
            Total: <strong>{formatBytes(result.totalSize)}</strong>
          </span>
        )}
      </div>
      {result && crumbs.length > 0 && (
        <nav className="treemap-crumbs" aria-label="Breadcrumbs">
          {crumbs.map((crumb, i) => (
            <button key={`${i}:${crumb.path}`} type="button" className="treemap-crumb" onClick={() => goToCrumb(i)}>
              {i === 0 ? `⬆ ${crumb.name || "root"}` : `› ${crumb.name}`}
            </button>
          ))}
          <span className="treemap-crumb is-current">{`› ${baseName(result.root)}`}</span>
        </nav>
      )}
      <div
        ref={canvasRef}
        className={joinClasses("treemap-canvas", result ? "has-data" : "empty")}
        onMouseMove={track}
        onMouseLeave={() => {
          setHovered(null);
          setPointer(null);
        }}
      >
        {!result && !scanning && (
          <div className="treemap-empty">
            <div className="treemap-empty-icon" aria-hidden="true">
              📊
            </div>
            <div className="treemap-empty-title">Pick a folder to visualise</div>
            <small className="treemap-empty-sub muted">
              Scan results will appear here as a treemap. Big rectangles = big folders. Click any folder to drill in.
            </small>
          </div>
        )}
        {!result && scanning && (
          <div className="treemap-empty">
            <div className="treemap-empty-icon" aria-hidden="true">
              ⏳
            </div>
            <div className="treemap-empty-title">Scanning…</div>
          </div>
        )}
        {result && cells.length > 0 && (
          <TreemapDrawing
            cells={cells}
            size={size}
            hovered={hovered?.path ?? null}
            selected={selected?.path ?? null}
            onHover={setHovered}
            onSelect={setSelected}
            onDrill={drill}
          />
        )}
        {result && hovered && pointer && (
          <div
            className="treemap-tooltip"
            style={{
              left: clamp(pointer.x + 14, 0, size.w - TOOLTIP_W),
              top: clamp(pointer.y + 14, 0, size.h - TOOLTIP_H),
            }}
          >
            <strong>{hovered.name}</strong>
            <div className="treemap-tooltip-path">{hovered.path}</div>
            <div>
              {formatBytes(hovered.sizeBytes)}
              {hovered.isDir && " · folder · double-click to drill in"}
            </div>
          </div>
        )}
      </div>
      {selected && (
        <div className="treemap-drawer">
          <div className="treemap-drawer-head">
            <span className="treemap-drawer-icon" aria-hidden="true">
              {selected.isDir ? "📁" : "📄"}
            </span>
            <div className="treemap-drawer-titles">
              <div className="treemap-drawer-name">{selected.name}</div>
              <small className="treemap-drawer-path muted">{selected.path}</small>
            </div>
            <button type="button" className="btn ghost small" aria-label="Clear selection" onClick={() => setSelected(null)}>
              ✕
            </button>
          </div>
          <div className="treemap-drawer-body">
            <div className="treemap-drawer-stat">
              <span className="muted">Size</span>
              <strong>{formatBytes(selected.sizeBytes)}</strong>
            </div>
            {result && (
              <div className="treemap-drawer-stat">
                <span className="muted">% of view</span>
                <strong>{percent(selected.sizeBytes, result.totalSize)}</strong>
              </div>
            )}
            <div className="treemap-drawer-actions">
              {selected.isDir && (
                <button type="button" className="btn primary" onClick={() => drill(selected)}>
                  ↘ Drill in
                </button>
              )}
              <button type="button" className="btn" onClick={() => void reveal(selected)}>
                🪟 Reveal in Explorer
              </button>
              <button
                type="button"
                className="btn danger"
                title={
                  selected.isDir
                    ? "Move this folder and everything inside it to the Recycle Bin"
                    : "Move this file to the Recycle Bin"
                }
                onClick={() => void recycle(selected)}
              >
                🗑 Send to Recycle Bin
              </button>
            </div>
          </div>
        </div>
      )}
      {result && result.children.length > 0 && (
        <div className="treemap-legend">
          {result.children.map((node) => (
            <div
              key={node.path}
              className={joinClasses("treemap-legend-row", hovered?.path === node.path && "is-hover")}
              onMouseEnter={() => setHovered(node)}
              onMouseLeave={() => setHovered(null)}
              onClick={() => setSelected(node)}
            >
              <Swatch node={node} share={node.sizeBytes / childrenTotal} />
              <span className="treemap-legend-name">{node.isDir ? `📁 ${node.name}` : node.name}</span>
              <span className="treemap-legend-size">{formatBytes(node.sizeBytes)}</span>
              <span className="treemap-legend-pct">{percent(node.sizeBytes, result.totalSize)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
