import { useEffect, useState } from "react";
import { api } from "../../bridge/api";
import type { ScanRun } from "../../bridge/types";
import { formatBytes } from "../../lib/format";

export const SPARK_WIDTH = 240;
export const SPARK_HEIGHT = 36;
export const SPARK_RUNS = 30;
const INSET = 4;
const BLUE = "106, 169, 255";

export interface SparkPoint {
  x: number;
  y: number;
  run: ScanRun;
}

/** Where each run lies: oldest on the left, the newest last; one run sits in the middle. */
export function sparkPoints(
  runs: readonly ScanRun[],
  width = SPARK_WIDTH,
  height = SPARK_HEIGHT,
): SparkPoint[] {
  const shown = runs.slice(-SPARK_RUNS);
  const innerW = Math.max(1, width - 2 * INSET);
  const innerH = Math.max(1, height - 2 * INSET);
  const max = Math.max(1, ...shown.map((r) => r.totalBytes || 0));
  const n = shown.length;
  return shown.map((run, i) => ({
    x: INSET + (n === 1 ? 0.5 : i / (n - 1)) * innerW,
    y: INSET + innerH - ((run.totalBytes || 0) / max) * innerH,
    run,
  }));
}

/** "just now", "1 min ago", "5 min ago", "1 hour ago", "3 hours ago", "1 day ago", "4 days ago". */
export function describeTimeAgo(text: string, now: number = Date.now()): string {
  const time = Date.parse(text);
  if (!Number.isFinite(time)) return "-";
  const s = Math.max(0, Math.round((now - time) / 1000));
  if (s < 30) return "just now";
  if (s < 90) return "1 min ago";
  if (s < 3_600) return `${Math.round(s / 60)} min ago`;
  if (s < 7_200) return "1 hour ago";
  if (s < 86_400) return `${Math.round(s / 3_600)} hours ago`;
  if (s < 172_800) return "1 day ago";
  return `${Math.round(s / 86_400)} days ago`;
}

/** The trend of the last scan runs; loads again whenever `historyKey` changes. */
export function ScanHistorySparkline({ historyKey }: { historyKey: number }) {
  const [runs, setRuns] = useState<ScanRun[] | null>(null);

  useEffect(() => {
    let current = true;
    api.listScanHistory(SPARK_RUNS).then(
      (answer) => {
        if (current) setRuns(Array.isArray(answer) ? answer : []);
      },
      () => {
        if (current) setRuns([]);
      },
    );
    return () => {
      current = false;
    };
  }, [historyKey]);

  if (runs === null) {
    return (
      <div className="scan-history-sparkline">
        <div className="scan-history-sparkline-skeleton" />
      </div>
    );
  }
  if (runs.length === 0) {
    return (
      <div className="scan-history-sparkline">
        <div className="scan-history-sparkline-empty">
          No scan history yet - your first scan will start the trend.
        </div>
      </div>
    );
  }

  const points = sparkPoints(runs);
  const n = points.length;
  const newest = points[n - 1]!.run;
  const line = points.map((p, i) => `${i === 0 ? "M" : "L"}${p.x.toFixed(2)},${p.y.toFixed(2)}`).join(" ");
  const bottom = SPARK_HEIGHT - INSET;
  const area = `${line} L${points[n - 1]!.x.toFixed(2)},${bottom} L${points[0]!.x.toFixed(2)},${bottom} Z`;
  const recovered = points.reduce((sum, p) => sum + (p.run.deletedBytes || 0), 0);
  const freed = (newest.deletedBytes || 0) > 0;

  return (
    <div className="scan-history-sparkline">
      <svg
        width={SPARK_WIDTH}
        height={SPARK_HEIGHT}
        viewBox={`0 0 ${SPARK_WIDTH} ${SPARK_HEIGHT}`}
        role="img"
        aria-label={`Last ${n} scan runs`}
      >
        <defs>
          <linearGradient id="scan-history-fill" x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={`rgba(${BLUE}, 0.45)`} />
            <stop offset="100%" stopColor={`rgba(${BLUE}, 0.02)`} />
          </linearGradient>
        </defs>
        <path d={area} fill="url(#scan-history-fill)" stroke="none" />
        <path
          d={line}
          fill="none"
          stroke={`rgba(${BLUE}, 0.95)`}
          strokeWidth={1.5}
          strokeLinecap="round"
          strokeLinejoin="round"
        />
        {points.map((p, i) => {
          const last = i === n - 1;
          const opacity = last ? 1 : 0.6;
          const filled = (p.run.deletedBytes || 0) > 0;
          return (
            <circle
              key={i}
              className={filled ? "spark-dot spark-dot-freed" : "spark-dot"}
              cx={p.x}
              cy={p.y}
              r={last ? 2.5 : 1.5}
              fill={filled ? `rgba(${BLUE}, ${opacity})` : "rgba(15, 23, 42, 0.9)"}
              stroke={filled ? "none" : `rgba(${BLUE}, ${opacity})`}
              strokeWidth={filled ? 0 : 1}
            />
          );
        })}
      </svg>
      <div className="scan-history-meta">
        <span>
          {freed ? "Last cleaned " : "Last scan "}
          <strong>{describeTimeAgo(newest.ts)}</strong>
          {freed
            ? ` · ${formatBytes(newest.deletedBytes)} freed`
            : ` · ${formatBytes(newest.totalBytes || 0)} found`}
        </span>
        <span className="scan-history-total">
          {`${n}${n === 1 ? " run" : " runs"} · ${formatBytes(recovered)} total recovered`}
        </span>
      </div>
    </div>
  );
}
