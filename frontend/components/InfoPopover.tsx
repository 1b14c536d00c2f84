import { useEffect, useRef, useState, type ReactNode } from "react";
import { copyText } from "./clipboard";
import { pushToast } from "./toasts";

export interface InfoPopoverProps {
  children?: ReactNode;
  label?: string;
  title?: string;
  copyValue?: string;
  copyLabel?: string;
}

export function InfoPopover({
  children,
  label,
  title = "Show details",
  copyValue,
  copyLabel = "Copy",
}: InfoPopoverProps) {
  const [open, setOpen] = useState(false);
  const blockRef = useRef<HTMLSpanElement>(null);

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

  const copy = () => {
    if (copyValue === undefined) return;
    copyText(copyValue).then(
      () => pushToast(`${copyLabel} copied`, "success"),
      () => pushToast(`${copyLabel} failed`, "error"),
    );
  };

  return (
    <span className="info-popover" ref={blockRef}>
      <button
        type="button"
        className={`info-popover-trigger${open ? " is-open" : ""}`}
        title={title}
        aria-label={title}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span aria-hidden="true">i</span>
        {label ? <span className="info-popover-label">{label}</span> : null}
      </button>
      {open && (
        <div className="info-popover-panel" role="dialog">
          <div className="info-popover-body">{children}</div>
          {copyValue !== undefined && (
            <button
              type="button"
              className="info-popover-copy"
              title={copyLabel}
              aria-label={copyLabel}
              onClick={copy}
            >
              <svg width="14" height="14" viewBox="0 0 14 14" fill="none" aria-hidden="true">
                <rect x="4.5" y="4.5" width="8" height="8" rx="2" stroke="currentColor" />
                <rect x="1.5" y="1.5" width="8" height="8" rx="2" stroke="currentColor" />
              </svg>
            </button>
          )}
        </div>
      )}
    </span>
  );
}
