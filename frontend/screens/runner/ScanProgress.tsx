import type { ScanProgress as ScanProgressPayload } from "../../bridge/types";
import { formatBytes, formatCount, shortenMiddle } from "../../lib/format";

export const PATH_MAX = 80;

export interface ScanProgressProps {
  progress: ScanProgressPayload | null;
  icon?: string | null;
  moduleName: string;
}

/** The live panel of a running scan: counts so far and the path just found. */
export function ScanProgress({ progress, icon, moduleName }: ScanProgressProps) {
  const items = progress?.items ?? 0;
  const bytes = progress?.bytes ?? 0;
  const path = progress?.currentPath || "";
  const phase = progress?.phase ?? "started";

  return (
    <div className="scan-progress" role="status" aria-live="polite">
      <div className="scan-progress-row">
        <span className="scan-progress-icon scan-pulse" aria-hidden="true">
          {icon || "🔍"}
        </span>
        <div className="scan-progress-text">
          <div className="scan-progress-title">
            <span className="scan-progress-label">Scanning {moduleName}</span>
            <span className="scan-progress-counter">
              {items > 0 ? (
                <>
                  <strong>{formatBytes(bytes)}</strong>
                  {` · ${formatCount(items)}${items === 1 ? " item" : " items"} found`}
                </>
              ) : (
                "Preparing…"
              )}
            </span>
          </div>
          {path ? (
            <div className="scan-progress-path" title={path}>
              {shortenMiddle(path, PATH_MAX)}
            </div>
          ) : (
            <div className="scan-progress-path">{phase === "started" ? "Starting walk…" : " "}</div>
          )}
        </div>
      </div>
      <div className="scan-progress-bar">
        <span className="scan-progress-bar-fill" />
      </div>
    </div>
  );
}
