import type { ReactNode } from "react";
import { joinClasses } from "./Section";

export type PillTone = "default" | "muted" | "accent" | "safe" | "warn" | "risky";

export interface PillProps {
  children?: ReactNode;
  tone?: PillTone | string;
  className?: string;
}

export function Pill({ children, tone = "default", className = "" }: PillProps) {
  return <span className={joinClasses("pill", `pill-${tone}`, className)}>{children}</span>;
}
