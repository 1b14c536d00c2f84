import type { ReactNode } from "react";

export interface PageHeaderProps {
  title: ReactNode;
  icon?: ReactNode;
  subtitle?: ReactNode;
  badge?: ReactNode;
  actions?: ReactNode;
}

/** Given means present and not an empty text; 0 counts as given. */
export function isGiven(value: ReactNode): boolean {
  return value !== undefined && value !== null && value !== false && value !== "";
}

export function PageHeader({ title, icon, subtitle, badge, actions }: PageHeaderProps) {
  return (
    <header className="page-header">
      <div className="page-header-text">
        <h1 className="page-title">
          {isGiven(icon) && (
            <span className="page-icon" aria-hidden="true">
              {icon}
            </span>
          )}
          {title}
          {isGiven(badge) && <span className="page-badge">{badge}</span>}
        </h1>
        {isGiven(subtitle) && <p className="page-subtitle">{subtitle}</p>}
      </div>
      {isGiven(actions) && <div className="page-actions">{actions}</div>}
    </header>
  );
}
