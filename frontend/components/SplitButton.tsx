import { useEffect, useRef, useState, type ReactNode } from "react";
import { joinClasses } from "./Section";

export interface SplitButtonItem {
  label: ReactNode;
  onClick: () => void;
  disabled?: boolean;
  title?: string;
}

export interface SplitButtonProps {
  primaryLabel: ReactNode;
  primaryClassName?: string;
  primaryTitle?: string;
  onPrimary: () => void;
  disabled?: boolean;
  items?: readonly SplitButtonItem[];
  caretAriaLabel?: string;
}

export function SplitButton({
  primaryLabel,
  primaryClassName = "btn",
  primaryTitle,
  onPrimary,
  disabled = false,
  items = [],
  caretAriaLabel = "More options",
}: SplitButtonProps) {
  const [open, setOpen] = useState(false);
  const blockRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (!blockRef.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div className="split-btn" ref={blockRef}>
      <button
        type="button"
        className={joinClasses(primaryClassName, "split-btn-primary")}
        disabled={disabled}
        title={primaryTitle}
        onClick={onPrimary}
      >
        {primaryLabel}
      </button>
      {items.length > 0 && (
        <button
          type="button"
          className={joinClasses(primaryClassName, "split-btn-caret")}
          disabled={disabled}
          aria-label={caretAriaLabel}
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
        >
          <span className="split-btn-caret-glyph" aria-hidden="true">
            ▾
          </span>
        </button>
      )}
      {open && items.length > 0 && (
        <div className="split-btn-menu" role="menu">
          {items.map((item, index) => (
            <button
              key={index}
              type="button"
              role="menuitem"
              className="split-btn-menu-item"
              disabled={item.disabled}
              title={item.title}
              onClick={() => {
                setOpen(false);
                if (!item.disabled) item.onClick();
              }}
            >
              {item.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
