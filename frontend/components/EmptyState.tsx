import type { ReactNode } from "react";
import { isGiven } from "./PageHeader";

export interface EmptyStateProps {
  icon?: ReactNode;
  title?: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon, title, body, action }: EmptyStateProps) {
  return (
    <div className="empty-state">
      {isGiven(icon) && <div className="empty-state-icon">{icon}</div>}
      {isGiven(title) && <div className="empty-state-title">{title}</div>}
      {isGiven(body) && <div className="empty-state-body">{body}</div>}
      {isGiven(action) && <div className="empty-state-action">{action}</div>}
    </div>
  );
}
