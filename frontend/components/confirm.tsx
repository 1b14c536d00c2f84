import { useEffect, useRef, useSyncExternalStore, type ReactNode } from "react";

export interface ConfirmOptions {
  title?: string;
  message?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
}

export interface ConfirmRequest {
  id: number;
  title: string;
  message: ReactNode;
  confirmLabel: string;
  cancelLabel: string;
  destructive: boolean;
  answer: (confirmed: boolean) => void;
}

// Requests wait in arrival order; the host shows the first. A second request never
// leaves the first caller waiting: it is shown once the first is answered.
let nextConfirmId = 1;
let queue: readonly ConfirmRequest[] = [];
const listeners = new Set<() => void>();

function setQueue(next: readonly ConfirmRequest[]): void {
  queue = next;
  for (const listener of [...listeners]) listener();
}

/** Asks the user; resolves true when confirmed, false when cancelled. */
export function askConfirm(options: ConfirmOptions = {}): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    const id = nextConfirmId++;
    const request: ConfirmRequest = {
      id,
      title: options.title ?? "Are you sure?",
      message: options.message ?? "",
      confirmLabel: options.confirmLabel ?? "Confirm",
      cancelLabel: options.cancelLabel ?? "Cancel",
      destructive: options.destructive ?? false,
      answer: (confirmed) => {
        setQueue(queue.filter((r) => r.id !== id));
        resolve(confirmed);
      },
    };
    setQueue([...queue, request]);
  });
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The confirmation host, mounted once at the root of the page. */
export function ConfirmDialog() {
  const current = useSyncExternalStore(subscribe, () => queue[0]);
  if (!current) return null;
  return <ConfirmBox key={current.id} request={current} />;
}

function ConfirmBox({ request }: { request: ConfirmRequest }) {
  const confirmRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const pressedOnBackdrop = useRef(false);

  useEffect(() => {
    confirmRef.current?.focus();
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        request.answer(false);
      } else if (event.key === "Enter") {
        event.preventDefault();
        event.stopPropagation();
        // In a destructive request Enter on a focused Cancel button cancels: a reflex
        // press must not turn into a removal.
        const onCancel = document.activeElement === cancelRef.current;
        request.answer(!(request.destructive && onCancel));
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [request]);

  return (
    <div
      className="confirm-backdrop"
      onMouseDown={(event) => {
        pressedOnBackdrop.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        // A press that began inside the box and ended outside is no backdrop click.
        if (pressedOnBackdrop.current && event.target === event.currentTarget) {
          request.answer(false);
        }
      }}
    >
      <div
        className="confirm-modal"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={`confirm-title-${request.id}`}
      >
        <h2 className="confirm-title" id={`confirm-title-${request.id}`}>
          {request.title}
        </h2>
        <div className="confirm-message">{request.message}</div>
        <div className="confirm-actions">
          <button
            type="button"
            ref={cancelRef}
            className="btn ghost"
            onClick={() => request.answer(false)}
          >
            {request.cancelLabel}
          </button>
          <button
            type="button"
            ref={confirmRef}
            className={request.destructive ? "btn danger" : "btn primary"}
            onClick={() => request.answer(true)}
          >
            {request.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
