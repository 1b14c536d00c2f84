import type { ReactNode } from "react";
import { isGiven } from "./PageHeader";

export interface SectionProps {
  title?: ReactNode;
  subtitle?: ReactNode;
  meta?: ReactNode;
  className?: string;
  children?: ReactNode;
}

export function Section({ title, subtitle, meta, className = "", children }: SectionProps) {
  const hasHead = isGiven(title) || isGiven(subtitle) || isGiven(meta);
  return (
    <section className={joinClasses("section", className)}>
      {hasHead && (
        <div className="section-head">
          <div className="section-title-block">
            {isGiven(title) && <h2 className="section-title">{title}</h2>}
            {isGiven(subtitle) && <div className="section-subtitle">{subtitle}</div>}
          </div>
          {isGiven(meta) && <div className="section-meta">{meta}</div>}
        </div>
      )}
      {children}
    </section>
  );
}

export function joinClasses(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(" ");
}
