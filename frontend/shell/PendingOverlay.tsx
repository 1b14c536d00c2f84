import { useEffect, type MouseEvent } from "react";

export interface PendingOverlayProps {
  kind: "palette" | "activity";
  title: string;
  onClose: () => void;
}

/**
 * Stands in for an overlay that is not built yet (command palette, activity drawer),
 * so the controls that open it visibly do something. Closes on Escape and on a
 * click on its backdrop.
 */
export function PendingOverlay({ kind, title, onClose }: PendingOverlayProps) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose();
  };

  if (kind === "palette") {
    return (
      <div className="cp-backdrop" onClick={onBackdrop}>
        <div className="cp-modal" role="dialog" aria-label={title}>
          <div className="cp-empty">{`${title} is not built yet.`}</div>
        </div>
      </div>
    );
  }
  return (
    <div className="activity-backdrop" onClick={onBackdrop}>
      <aside className="activity-drawer" role="dialog" aria-label={title}>
        <div className="activity-head">
          <h2 className="activity-title">{title}</h2>
        </div>
        <div className="activity-section">
          <div className="activity-empty">{`${title} is not built yet.`}</div>
        </div>
      </aside>
    </div>
  );
}
