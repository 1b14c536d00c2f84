import type { ReactNode } from "react";
import { isGiven } from "./PageHeader";
import { joinClasses } from "./Section";

export interface LoadingIndicatorProps {
  title: ReactNode;
  body?: ReactNode;
  compact?: boolean;
  className?: string;
}

export function LoadingIndicator({ title, body, compact = false, className = "" }: LoadingIndicatorProps) {
  return (
    <div
      className={joinClasses("inventory-loading", compact && "compact", className)}
      role="status"
      aria-live="polite"
    >
      <div className="inventory-loading-spinner" aria-hidden="true">
        <span className="inventory-loading-spinner-glow" />
        <span className="inventory-loading-spinner-ring" />
      </div>
      <div className="inventory-loading-text">
        <div className="inventory-loading-title">{title}</div>
        {isGiven(body) && <div className="inventory-loading-body">{body}</div>}
      </div>
    </div>
  );
}
